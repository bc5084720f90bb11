// Linked into every test program: under LeakSanitizer, the allocations Qt and fontconfig make once
// per process and never free are not reported as leaks of ours. Without the sanitizer nothing
// calls this.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name LeakSanitizer looks for
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libQt6Core.so\n"
         "leak:libQt6Gui.so\n"
         "leak:libQt6Widgets.so\n"
         "leak:libfontconfig.so\n";
}
