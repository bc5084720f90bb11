// Standalone Asio, included through here so that its inlined internals do not trip the optimiser's
// null-dereference warning (a false alarm inside the scheduler, seen at -O2).
#pragma once

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#include <asio.hpp>
#pragma GCC diagnostic pop
