#include "ProjectFile.h"

#include <optional>

#include "codec/Compression.h"
#include "DateUtil.h"
#include "base/Cp1252.h"
#include "base/FileUtil.h"
#include "base/Format.h"
#include "base/Numbers.h"

std::unique_ptr<TXmlProperty> MakeProjectStreamer(TUpdateScript* script) {
  auto x = std::make_unique<TXmlProperty>(script, "UpdateScript");
  x->RegisterPropertyHandler<TFileOutline>(
      "Date",
      [](TCustomProperty& s, TPersistent* o, const PropInfo*, const std::string&) {
        // Taken as it stands, no unescaping.
        static_cast<TFileOutline*>(o)->SetDate(ParseFileDate(s.ReadValueText()));
        return true;
      },
      [](TCustomProperty& s, TPersistent* o, const PropInfo*, const std::string&) {
        s.WriteRaw(FormatFileDate(static_cast<TFileOutline*>(o)->Date()));
      },
      // A file without a date gets the time of the load; the clock is read
      // once per document, not once per file.
      [now = std::optional<TDateTime>()](TCustomProperty&, TPersistent* o, const PropInfo*) mutable {
        if (!now) now = NowLocal();
        static_cast<TFileOutline*>(o)->SetDate(*now);
      });
  x->RegisterClassHandler<TIntegerList>(
      [](TCustomProperty& s, TPersistent* o, const PropInfo*, const std::string& tag) {
        if (tag != "Integer") return false;
        s.CountElement();
        int64_t v = 0;
        int32_t n = 0;
        if (ParseInt64(s.ReadValueText(), v) && v >= INT32_MIN && v <= INT32_MAX) n = static_cast<int32_t>(v);
        static_cast<TIntegerList*>(o)->Add(n);
        return true;
      },
      [](TCustomProperty& s, TPersistent* o, const PropInfo*, const std::string&) {
        for (int32_t v : static_cast<TIntegerList*>(o)->Values()) {
          s.WriteIndent();
          s.WriteRaw("<Integer>");
          s.WriteRaw(std::to_string(v));
          s.WriteRaw("</Integer>");
          s.WriteLineBreak();
        }
      },
      [](TCustomProperty&, TPersistent* o, const PropInfo*) { static_cast<TIntegerList*>(o)->Clear(); });
  return x;
}

namespace {

// For documents that leave this computer (the control file, the vendor
// documents): the password element stays, empty. Reading is unchanged.
void LeavePasswordsOut(TXmlProperty& x) {
  x.RegisterPropertyHandler<TFTPSettings>(
      "Password", nullptr, [](TCustomProperty&, TPersistent*, const PropInfo*, const std::string&) {},
      [](TCustomProperty&, TPersistent* o, const PropInfo*) { static_cast<TFTPSettings*>(o)->SetStoredPassword(""); });
}

}  // namespace

std::string SaveVendorDocument(TVendor& vendor, const std::string& rootName) {
  TXmlProperty x(&vendor, rootName);
  LeavePasswordsOut(x);
  std::string doc;
  x.SaveToStream(doc);
  return doc;
}

void LoadVendorDocument(TVendor& vendor, std::string_view document, const std::string& rootName) {
  TXmlProperty x(&vendor, rootName);
  LeavePasswordsOut(x);
  x.LoadFromStream(document);
}

// --- TUpdateScript file forms -------------------------------------------------

void TUpdateScript::Clear() { MakeProjectStreamer(this)->Reset(); }

static bool SaveDocument(TXmlProperty& x, std::string& out, bool compressed, std::string& error) {
  error.clear();
  try {
    std::string doc;
    if (compressed) {
      // Packed while it is written: a project of many files is never held
      // whole as text.
      TZDeflater packer(doc);
      x.SaveToSink([&packer](std::string_view piece) { packer.Write(piece); });
      packer.Finish();
    } else {
      x.SaveToStream(doc);
    }
    out = std::move(doc);
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

bool TUpdateScript::SaveToStream(std::string& out, bool compressed) {
  return SaveDocument(*MakeProjectStreamer(this), out, compressed, lastError_);
}

bool TUpdateScript::SaveControlToStream(std::string& out, bool compressed) {
  auto x = MakeProjectStreamer(this);
  LeavePasswordsOut(*x);
  return SaveDocument(*x, out, compressed, lastError_);
}

bool TUpdateScript::IsControlDocument(std::string_view packed) {
  auto x = MakeProjectStreamer(this);
  LeavePasswordsOut(*x);
  TZMatcher matcher(packed);
  try {
    x->SaveToSink([&matcher](std::string_view piece) { matcher.Write(piece); });
  } catch (const std::exception&) {
    return false;
  }
  return matcher.Matches();
}

bool TUpdateScript::SaveControlFile(const std::string& fileName) {
  std::string data;
  if (!SaveControlToStream(data, true)) return false;
  try {
    WriteFileAtomic(fileName, data);
    return true;
  } catch (const std::exception& e) {
    lastError_ = e.what();
    return false;
  }
}

std::string TUpdateScript::UnreadablePasswordsWarning() const {
  std::string text;
  for (int v = 0; v < fVendors->Count(); ++v) {
    const TPrograms* programs = fVendors->Items(v)->Programs();
    for (int p = 0; p < programs->Count(); ++p) {
      const TProgram* program = programs->Items(p);
      const std::string& error = program->FtpSettings()->PasswordError();
      if (error.empty()) continue;
      if (!text.empty()) text += "\r\n\r\n";
      text += Format("Das gespeicherte FTP-Kennwort des Programms \"%s\" kann nicht verwendet werden: %s\r\nEs "
                     "bleibt in der Projektdatei erhalten. Für das Hochladen über FTP geben Sie es in den "
                     "Servereinstellungen neu ein.",
                     program->Name().c_str(), error.c_str());
    }
  }
  return text;
}

bool TUpdateScript::LoadFromStream(const std::string& data, bool compressed) {
  lastError_.clear();
  if (data.size() < 10) {
    lastError_ = "Die Datei ist zu kurz.";
    return false;
  }
  // The reader fills every property through its setter; listeners hear
  // of the load once, after it, instead of once per property.
  bool ok = true, changed = false;
  {
    TSilentScope silent;
    try {
      // Another document (or one in UTF-16) would read as an empty project.
      auto x = MakeProjectStreamer(this);
      x->RequireRoot = true;
      if (compressed) {
        // Inflated while it is read: the text of a project of many files
        // would take more memory than its model.
        DoStatus("Kontrolldatei wird entpackt.");
        TZInflater inflater(data, kMaxDocumentSize);
        const TXmlProperty::TSource source = [&inflater](char* buffer, size_t capacity) {
          return inflater.Read(buffer, capacity);
        };
        x->LoadFromSource(source);
        DoStatus("");
      } else {
        if (data.size() > kMaxDocumentSize) throw EXmlError("Die Datei ist zu groß.");
        x->LoadFromStream(data);
      }
    } catch (const std::exception& e) {
      lastError_ = e.what();
      ok = false;
    }
    changed = silent.Changed();
  }
  if (changed) Changed();
  return ok;
}

bool TUpdateScript::SaveToFile(const std::string& fileName, bool compressed) {
  std::string data;
  if (!SaveToStream(data, compressed)) return false;
  try {
    WriteFileAtomic(fileName, data);
    return true;
  } catch (const std::exception& e) {
    lastError_ = e.what();
    return false;
  }
}

bool TUpdateScript::LoadFromFile(const std::string& fileName, bool compressed) {
  std::string data;
  try {
    // A compressed file is at most what its inflated document may be.
    data = ReadFileBytes(fileName, kMaxDocumentSize);
  } catch (const EFileTooLarge& e) {
    lastError_ = e.what();
    return false;
  }
  return LoadFromStream(data, compressed);
}
