#include "ProjectFile.h"

#include <optional>

#include "Compression.h"
#include "DateUtil.h"
#include "base/Cp1252.h"
#include "base/FileUtil.h"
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

std::string SaveVendorDocument(TVendor& vendor, const std::string& rootName) {
  TXmlProperty x(&vendor, rootName);
  std::string doc;
  x.SaveToStream(doc);
  return doc;
}

void LoadVendorDocument(TVendor& vendor, std::string_view document, const std::string& rootName) {
  TXmlProperty x(&vendor, rootName);
  x.LoadFromStream(document);
}

// --- TUpdateScript file forms -------------------------------------------------

void TUpdateScript::Clear() { MakeProjectStreamer(this)->Reset(); }

bool TUpdateScript::SaveToStream(std::string& out, bool compressed) {
  lastError_.clear();
  try {
    std::string doc;
    MakeProjectStreamer(this)->SaveToStream(doc);
    if (compressed)
      ZCompressStream(doc, out);
    else
      out = std::move(doc);
    return true;
  } catch (const std::exception& e) {
    lastError_ = e.what();
    return false;
  }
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
      if (compressed) {
        DoStatus("Kontrolldatei wird entpackt.");
        TInflated doc = ZInflate(data, kMaxDocumentSize);
        DoStatus("");
        MakeProjectStreamer(this)->LoadFromStream(doc.View());
      } else {
        if (data.size() > kMaxDocumentSize) throw EXmlError("Die Datei ist zu groß.");
        MakeProjectStreamer(this)->LoadFromStream(data);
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
