/*
 * Turns a TRunReport into one JSON object through TJsonWriter, keeping the struct's field order:
 * the run figures, one object per program, then the warnings and the errors.
 */
#include "RunReport.h"

#include "base/Json.h"
#include "base/Numbers.h"

std::string RunReportJson(const TRunReport& r) {
  TJsonWriter out;
  out.BeginObject();
  out.Key("project").Value(r.project);
  out.Key("exitCode").Value(r.exitCode);
  out.Key("exitReason").Value(r.exitReason);
  out.Key("created").Value(r.created);
  out.Key("uploadAsked").Value(r.uploadAsked);
  out.Key("uploaded").Value(r.uploaded);
  // This is formatted with one decimal by FormatFixed, so 12.34 seconds becomes 12.3.
  out.Key("seconds").Value(FormatFixed(r.seconds, 1));
  out.Key("programs").BeginArray();
  for (const TRunReport::TProgram& p : r.programs) {
    out.BeginObject();
    out.Key("name").Value(p.name);
    out.Key("folder").Value(p.folder);
    out.Key("filesChecked").Value(p.filesChecked);
    out.Key("filesCompressed").Value(p.filesCompressed);
    out.Key("dialogsCompressed").Value(p.dialogsCompressed);
    out.Key("filesUploaded");
    // A negative count means no upload ran for this program, so it is written as null rather than
    // -1.
    if (p.uploaded < 0) out.Null(); else out.Value(p.uploaded);
    out.Key("filesCurrent");
    if (p.current < 0) out.Null(); else out.Value(p.current);
    out.Key("controlFile").Value(p.controlFile);
    // The signed 32-bit CRC is widened as a signed value, so a CRC of 0xFFFFFFFF appears as -1.
    out.Key("controlFileChecksum").Value(static_cast<int64_t>(p.controlChecksum));
    out.EndObject();
  }
  out.EndArray();
  out.Key("warnings").BeginArray();
  for (const std::string& w : r.warnings) out.Value(w);
  out.EndArray();
  out.Key("errors").BeginArray();
  for (const std::string& e : r.errors) out.Value(e);
  out.EndArray();
  out.EndObject();
  return out.Text();
}
