// The report engine: runs a report definition (house/report_definition.h) and lays its rows out
// into the pages of lines a report dialog hands the dialogs seam to preview, print or save.
//
// The query runs read-only (db::Connection::queryReadOnly) with every declared parameter bound:
// the values the dialog set, null for the others. No value is ever written into the SQL text, so
// whatever characters a value holds it reaches the query as a value.
//
// Pure apart from the query; single-threaded like the connection it is given.
#pragma once

#include "core/data_packet.h"
#include "db/connection.h"
#include "forms/report_document.h"
#include "house/report_definition.h"

namespace dlv::house {

// The parameters as the query is given them: each declared name with its value, or null.
db::Params boundReportParams(const ReportDefinition& definition, const ReportParams& params);

// Runs the query (when the definition has one) and lays out the rows. Throws std::runtime_error
// naming the report when it has a query but no database is given; db::DbError from the query
// (a writing statement is refused there); std::runtime_error naming the report and the field for
// a layout that names a field the query does not return.
forms::ReportDocument runReportDefinition(const ReportDefinition& definition, const ReportParams& params,
                                          db::Connection* database);

// The layout over rows already read.
forms::ReportDocument layOutReport(const ReportDefinition& definition, const ReportParams& params,
                                   const DataPacket& rows);

}  // namespace dlv::house
