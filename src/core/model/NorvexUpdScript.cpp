/*
 * Implements the update-script object tree: a script holds vendors, vendors hold programs, and a
 * program owns its FTP settings, ini-file parameters, version, files, groups, registry entries,
 * dialogs and language list. Each type builds its property table once, on the first call to
 * Class(), and the Assign methods copy only from a source of the same type. Owned parts forward
 * their change notifications to their owner through ReportTo or an OnModified/OnChange lambda.
 * Files, groups, registry entries and dialogs get a number when inserted into their collection.
 * Files also keep the used numbers and the highest number per collection, so that new numbers do
 * not collide with loaded ones.
 */
#include "NorvexUpdScript.h"
#include "base/CaseFold.h"
#include "base/Numbers.h"
#include "system/SecretStore.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

// The password a new program's anonymous FTP login starts with; StoredPassword writes it
// unprotected.
const char* const kDefaultAnonymousFtpPassword = "norvex@";

// --- TVersion --------------------------------------------------------------

const ClassInfo& TVersion::Class() const {
  // Built once on the first call; each entry pairs a stored property name with its getter and
  // setter, and Cpu and OperationSystem are sets.
  static const ClassInfo info = PropTable<TVersion>("TVersion")
                                    .Set<TCpuType>("Cpu", &TVersion::Cpu, &TVersion::SetCpu)
                                    .Set<TOperationSystemType>("OperationSystem", &TVersion::OperationSystem,
                                                               &TVersion::SetOperationSystem)
                                    .Int("Major", &TVersion::Major, &TVersion::SetMajor)
                                    .Int("Minor", &TVersion::Minor, &TVersion::SetMinor)
                                    .Int("Release", &TVersion::Release, &TVersion::SetRelease)
                                    .Int("Build", &TVersion::Build, &TVersion::SetBuild)
                                    .Build();
  return info;
}

// Copies the fields directly, so no change notification fires; a source of another type leaves
// this unchanged.
void TVersion::Assign(const TPersistent& source) {
  if (auto* s = dynamic_cast<const TVersion*>(&source)) {
    fCpu = s->fCpu;
    fOperationSystem = s->fOperationSystem;
    fMajor = s->fMajor;
    fMinor = s->fMinor;
    fRelease = s->fRelease;
    fBuild = s->fBuild;
  }
}

// --- TFTPSettings ----------------------------------------------------------

const ClassInfo& TFTPSettings::Class() const {
  // Password is stored through StoredPassword and SetStoredPassword, so documents carry the
  // protected form rather than fPassword.
  static const ClassInfo info =
      PropTable<TFTPSettings>("TFTPSettings")
          .Enum<TFtpAuthentificationMode>("AuthentificationMode", &TFTPSettings::AuthentificationMode,
                                          &TFTPSettings::SetAuthentificationMode)
          .Str("Port", &TFTPSettings::Port, &TFTPSettings::SetPort)
          .Str("Username", &TFTPSettings::Username, &TFTPSettings::SetUsername)
          .Str("Password", &TFTPSettings::StoredPassword, &TFTPSettings::SetStoredPassword)
          .Bool("PassiveMode", &TFTPSettings::PassiveMode, &TFTPSettings::SetPassiveMode)
          .Build();
  return info;
}

// Normalizes the stored text: an optional sign followed only by decimal digits within the 32-bit
// signed range is kept as a number. E.g. "+080" reads "80" and "-5" reads "-5". Empty, sign-only
// or non-digit text, and out-of-range text such as "2147483648", reads "21".
std::string TFTPSettings::Port() const {
  // Decimal number round trip; anything else reads as the FTP default.
  const std::string& s = fPort;
  if (s.empty()) return "21";
  size_t i = 0;
  bool neg = false;
  if (s[0] == '-' || s[0] == '+') {
    neg = s[0] == '-';
    i = 1;
  }
  if (i >= s.size()) return "21";
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return "21";
    v = v * 10 + (s[i] - '0');
    // Stops once past the magnitude of INT32_MIN, so long digit strings cannot overflow v.
    if (v > 2147483648LL) return "21";
  }
  if (neg) v = -v;
  if (v > 2147483647LL) return "21";
  return std::to_string(v);
}

// Dropping the cached protected form makes the next StoredPassword protect the new value; an
// earlier unprotect error no longer applies.
void TFTPSettings::SetPassword(const std::string& value) {
  if (value == fPassword) return;
  fPassword = value;
  storedPassword_.clear();
  passwordError_.clear();
  Changed();
}

// Returns the form written to the document: the protected text, produced on the first request and
// cached in storedPassword_ until the password changes. The anonymous default is written as it is.
std::string TFTPSettings::StoredPassword() const {
  if (fPassword.empty()) return storedPassword_;  // none, or kept unopened
  if (fPassword == kDefaultAnonymousFtpPassword) return fPassword;
  if (storedPassword_.empty()) {
    try {
      storedPassword_ = ProtectSecret(fPassword);
    } catch (const ESecretError& e) {
      // Never written in clear instead: the save fails and says why.
      throw ESecretError(std::string("Das FTP-Kennwort kann nicht geschützt gespeichert werden.\r\n") + e.what());
    }
  }
  return storedPassword_;
}

// Reads the stored form. Plain text becomes the password directly. Protected text is kept as
// storedPassword_ and opened. If opening fails, the password stays empty, the protected text is
// kept for writing back unchanged, and the message goes to passwordError_.
void TFTPSettings::SetStoredPassword(const std::string& text) {
  std::string clear, stored, error;
  if (!IsProtectedSecret(text)) {
    clear = text;
  } else {
    stored = text;
    try {
      clear = UnprotectSecret(text);
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
  // Compared before the moves, so re-reading identical text fires no notification.
  const bool changed = clear != fPassword || stored != storedPassword_;
  fPassword = std::move(clear);
  storedPassword_ = std::move(stored);
  passwordError_ = std::move(error);
  if (changed) Changed();
}

// Copies the cached protected form and the error along with the password, all without
// notification. The port is taken through Port(), so the copy holds the normalized text.
void TFTPSettings::Assign(const TPersistent& source) {
  if (auto* s = dynamic_cast<const TFTPSettings*>(&source)) {
    fUsername = s->fUsername;
    fPassword = s->fPassword;
    storedPassword_ = s->storedPassword_;
    passwordError_ = s->passwordError_;
    fAuthentificationMode = s->fAuthentificationMode;
    fPassiveMode = s->fPassiveMode;
    fPort = s->Port();
  }
}

// --- TInifileParams --------------------------------------------------------

const ClassInfo& TInifileParams::Class() const {
  static const ClassInfo info =
      PropTable<TInifileParams>("TInifileParams")
          .Str("IniFileName", &TInifileParams::IniFileName, &TInifileParams::SetIniFileName)
          .Str("IniFileSection", &TInifileParams::IniFileSection, &TInifileParams::SetIniFileSection)
          .Str("IniFileValue", &TInifileParams::IniFileValue, &TInifileParams::SetIniFileValue)
          .Build();
  return info;
}

// Only the text before the first "=" is kept, e.g. "InstallDir=C:\App" stores "InstallDir"; the
// early return compares the full incoming text.
void TInifileParams::SetIniFileValue(const std::string& value) {
  if (value == fIniFileValue) return;
  size_t eq = value.find('=');
  fIniFileValue = eq == std::string::npos ? value : value.substr(0, eq);
  Changed();
}

// Goes through the setters, so the value again loses any "=" part.
void TInifileParams::Assign(const TPersistent& source) {
  if (auto* s = dynamic_cast<const TInifileParams*>(&source)) {
    SetIniFileName(s->fIniFileName);
    SetIniFileSection(s->fIniFileSection);
    SetIniFileValue(s->fIniFileValue);
  }
}

// --- TFileOutline, TLocation ------------------------------------------------

const ClassInfo& TFileOutline::Class() const {
  static const ClassInfo info =
      PropTable<TFileOutline>("TFileOutline")
          .Float("Date", &TFileOutline::Date, &TFileOutline::SetDate)
          .Int("CompressedSize", &TFileOutline::CompressedSize, &TFileOutline::SetCompressedSize)
          .Int("FileSize", &TFileOutline::FileSize, &TFileOutline::SetFileSize)
          .Str("Checksum", &TFileOutline::Checksum, &TFileOutline::SetChecksum)
          .Str("CompressedChecksum", &TFileOutline::CompressedChecksum, &TFileOutline::SetCompressedChecksum)
          .Enum<TCompressionMethod>("CompressionMethod", &TFileOutline::CompressionMethod,
                                    &TFileOutline::SetCompressionMethod)
          .Build();
  return info;
}

// Fields are copied directly, without notification.
void TFileOutline::Assign(const TPersistent& source) {
  if (auto* s = dynamic_cast<const TFileOutline*>(&source)) {
    fDate = s->fDate;
    fCompressedSize = s->fCompressedSize;
    fFileSize = s->fFileSize;
    fChecksum = s->fChecksum;
    fCompressedChecksum = s->fCompressedChecksum;
    fCompressionMethod = s->fCompressionMethod;
  }
}

const ClassInfo& TLocation::Class() const {
  static const ClassInfo info = PropTable<TLocation>("TLocation")
                                    .Str("LocalSource", &TLocation::LocalSource, &TLocation::SetLocalSource)
                                    .Str("Source", &TLocation::Source, &TLocation::SetSource)
                                    .Str("Target", &TLocation::Target, &TLocation::SetTarget)
                                    .Build();
  return info;
}

// As for TFileOutline, fields are copied without notification.
void TLocation::Assign(const TPersistent& source) {
  if (auto* s = dynamic_cast<const TLocation*>(&source)) {
    fLocalSource = s->fLocalSource;
    fSource = s->fSource;
    fTarget = s->fTarget;
  }
}

// --- TFile, TFiles ----------------------------------------------------------

// Smallest number from 1 upwards that no entry of the collection carries.
// One pass: among Count() entries one of 1..Count()+1 is always free.
template <class Coll>
static int32_t SmallestFreeNumber(const Coll* coll) {
  // The two extra slots cover index 0, which stays unused, and Count()+1. E.g. numbers {1, 2, 4}
  // mark 1, 2 and 4 and give 3; numbers {1, 2, 3} give 4. Numbers below 1 or beyond the array
  // cannot block a candidate and are ignored.
  std::vector<bool> taken(static_cast<size_t>(coll->Count()) + 2, false);
  for (int i = 0; i < coll->Count(); ++i) {
    int32_t n = coll->Items(i)->Number();
    if (n >= 1 && static_cast<size_t>(n) < taken.size()) taken[static_cast<size_t>(n)] = true;
  }
  int32_t n = 1;
  while (taken[static_cast<size_t>(n)]) ++n;
  return n;
}

// The outline, version, location and group list report their changes to this file.
TFile::TFile() : fDescription("New file") {
  fFileOutline.OnModified.ReportTo(this);
  fVersion.OnModified.ReportTo(this);
  fLocation.OnModified.ReportTo(this);
  fHierarchyNumber.OnChanged.ReportTo(this);
}

const ClassInfo& TFile::Class() const {
  static const ClassInfo info =
      PropTable<TFile>("TFile")
          .Str("UniqueID", &TFile::UniqueID, &TFile::SetUniqueID)
          .Int("Number", &TFile::Number, &TFile::SetNumber)
          .Str("Description", &TFile::Description, &TFile::SetDescription)
          .Obj("FileOutline", &TFile::FileOutline)
          .Obj("Version", &TFile::Version)
          .Obj("Location", &TFile::Location)
          .Enum<TFileMode>("Mode", &TFile::Mode, &TFile::SetMode)
          .Enum<TUpdateCriteria>("UpdateCriteria", &TFile::UpdateCriteria, &TFile::SetUpdateCriteria)
          .Bool("Terminate", &TFile::Terminate, &TFile::SetTerminate)
          .Bool("Reboot", &TFile::Reboot, &TFile::SetReboot)
          .Bool("Startup", &TFile::Startup, &TFile::SetStartup)
          .Bool("OleRegister", &TFile::OleRegister, &TFile::SetOleRegister)
          .Obj("HierarchyNumber", &TFile::HierarchyNumber)
          .Build();
  return info;
}

TFiles* TFile::Files() const { return static_cast<TFiles*>(Collection()); }

// Gives a newly inserted file its number and records that number in the collection's used list and
// index. When the used list is empty, the file takes the smallest number that none of the current
// files carries.
void TFile::Inserted() {
  TFiles* files = Files();
  if (!files) return;
  std::vector<int32_t>& used = files->usedNumbers_;
  int32_t number;
  if (used.empty()) {
    number = SmallestFreeNumber(files);
  } else {
    long long last = used.back();
    // Loaded files keep their stored numbers, which need not be 1..n: a new
    // number continues after the highest one in use, so no two files share
    // one. While a document is read the stored number follows at once.
    if (!files->Reading()) last = std::max<long long>(last, files->highestNumber_);
    // E.g. the used list ends with 7 and the highest number is 12: outside reading the new file
    // gets 13, while reading it gets 8. INT32_MAX caps the sum.
    number = static_cast<int32_t>(std::min<long long>(last + 1, INT32_MAX));
  }
  fNumber = number;
  // highestNumber_ only grows here; TakeBack and Clear are where it goes back down.
  files->highestNumber_ = std::max<int64_t>(files->highestNumber_, number);
  // usedIndex_ keeps usedNumbers_ free of duplicates, so a number already recorded is not appended
  // again.
  if (files->usedIndex_.insert(number).second) used.push_back(number);
}

// Besides storing the number, raises the collection's highest number, so a stored number read
// after Inserted still steers later new numbers past it.
void TFile::SetNumber(const int32_t& value) {
  SetField(fNumber, value);
  if (TFiles* files = Files()) files->highestNumber_ = std::max<int64_t>(files->highestNumber_, value);
}

// Copies the properties through their setters and the sub-objects through their Assign, then Mark
// and State directly.
void TFile::Assign(const TPersistent& source) {
  auto* s = dynamic_cast<const TFile*>(&source);
  if (!s) return;
  SetUniqueID(s->fUniqueID);
  SetNumber(s->fNumber);
  SetDescription(s->fDescription);
  fFileOutline.Assign(s->fFileOutline);
  fVersion.Assign(s->fVersion);
  fLocation.Assign(s->fLocation);
  SetMode(s->fMode);
  SetUpdateCriteria(s->fUpdateCriteria);
  SetTerminate(s->fTerminate);
  SetReboot(s->fReboot);
  SetStartup(s->fStartup);
  SetOleRegister(s->fOleRegister);
  fHierarchyNumber.Assign(s->fHierarchyNumber);
  Mark = s->Mark;
  State = s->State;
}

const ClassInfo& TFiles::Class() const {
  static const ClassInfo info("TFiles", {});
  return info;
}

// Returns the entry AddItem created, with ucChecksum set as its update criterion without
// notification.
TFile* TFiles::Add() {
  // The new entry takes its criterion before the collection reports the
  // addition, so listeners see the finished entry.
  auto* f = static_cast<TFile*>(AddItem());
  f->fUpdateCriteria = ucChecksum;
  return f;
}

// Undoes additions back to a recorded point. Numbers recorded after point.usedNumbers leave both
// the list and the index, the highest number returns to its recorded value, and the collection is
// cut to point.count entries. The removed entries are handed back to the caller.
std::vector<std::unique_ptr<TCollectionItem>> TFiles::TakeBack(const TAppendPoint& point) {
  for (size_t i = point.usedNumbers; i < usedNumbers_.size(); ++i) usedIndex_.erase(usedNumbers_[i]);
  if (point.usedNumbers < usedNumbers_.size()) usedNumbers_.resize(point.usedNumbers);
  highestNumber_ = point.highestNumber;
  return Truncate(point.count);
}

// Resets the number bookkeeping before the entries go, so the next file again starts from
// SmallestFreeNumber.
void TFiles::Clear() {
  usedNumbers_.clear();
  usedIndex_.clear();
  highestNumber_ = 0;
  TCollection::Clear();
}

// With reading on, each Add numbers from the used list only, and the Assign that follows puts the
// source's number in place.
void TFiles::Assign(const TPersistent& source) {
  auto* s = dynamic_cast<const TFiles*>(&source);
  if (!s || s == this) return;
  Clear();
  // Every number is copied right after the Add, as when reading.
  SetReading(true);
  try {
    for (int i = 0; i < s->Count(); ++i) Add()->Assign(*s->Items(i));
  } catch (...) {
    SetReading(false);
    throw;
  }
  SetReading(false);
  // The source's used list and index replace the ones built during the copy, and the highest
  // number keeps whichever value is larger.
  usedNumbers_ = s->usedNumbers_;
  usedIndex_ = s->usedIndex_;
  highestNumber_ = std::max(highestNumber_, s->highestNumber_);
}

// Exchanges the entries together with the number bookkeeping, so each collection keeps numbers
// that match its files.
void TFiles::Swap(TFiles& other) {
  if (&other == this) return;
  SwapItems(other);
  usedNumbers_.swap(other.usedNumbers_);
  usedIndex_.swap(other.usedIndex_);
  std::swap(highestNumber_, other.highestNumber_);
}

// Drops one trailing backslash only.
static std::string StripTrailingBackslash(const std::string& s) {
  if (!s.empty() && s.back() == '\\') return s.substr(0, s.size() - 1);
  return s;
}

// A file matches when its mode is equal and its local source and target match, compared
// case-folded with one trailing backslash dropped. E.g. "C:\Data\" matches "c:\data".
bool TFiles::ContainsFile(const std::string& localSource, const std::string& target, TFileMode mode) const {
  std::string src = FoldCase(StripTrailingBackslash(localSource));
  std::string tgt = FoldCase(StripTrailingBackslash(target));
  for (int i = 0; i < Count(); ++i) {
    TFile* f = Items(i);
    if (f->Mode() != mode) continue;
    if (FoldCase(StripTrailingBackslash(f->Location()->LocalSource())) == src &&
        FoldCase(StripTrailingBackslash(f->Location()->Target())) == tgt)
      return true;
  }
  return false;
}

// Returns the first file whose id matches under SameFolded, or nullptr.
TFile* TFiles::FindByUniqueID(const std::string& id) const {
  for (int i = 0; i < Count(); ++i)
    if (SameFolded(Items(i)->UniqueID(), id)) return Items(i);
  return nullptr;
}

// --- THierarchy -------------------------------------------------------------

THierarchy::THierarchy()
    : fName("Neue Gruppe"),
      fLanguages(std::make_unique<TIntegerList>()),
      fNamesLocalised(std::make_unique<TStrings>()),
      fDescriptionsLocalised(std::make_unique<TStrings>()) {
  // A new group starts with one language entry, 0; its language list and localized texts report
  // their edits to this group.
  fLanguages->Add(0);
  fLanguages->OnChanged.ReportTo(this);
  fNamesLocalised->OnChange = [this] { Changed(); };
  fDescriptionsLocalised->OnChange = [this] { Changed(); };
}

// Outside reading, the group takes the smallest number its collection has free.
void THierarchy::Inserted() {
  // While reading, the reset replaces the number at once; any non-zero
  // value keeps its notification as it was, and a search over every group
  // per group read would make loading many groups quadratic.
  if (auto* c = static_cast<THierarchies*>(Collection())) fNumber = c->Reading() ? c->Count() : SmallestFreeNumber(c);
}

const ClassInfo& THierarchy::Class() const {
  static const ClassInfo info =
      PropTable<THierarchy>("THierarchy")
          .Int("Number", &THierarchy::Number, &THierarchy::SetNumber)
          .Str("Name", &THierarchy::Name, &THierarchy::SetName)
          .Str("Description", &THierarchy::Description, &THierarchy::SetDescription)
          .Int("Parent", &THierarchy::Parent, &THierarchy::SetParent)
          .Enum<TGroupType>("GroupType", &THierarchy::GroupType, &THierarchy::SetGroupType)
          .Obj("Languages", &THierarchy::Languages)
          .Obj("NamesLocalised", &THierarchy::NamesLocalised)
          .Obj("DescriptionsLocalised", &THierarchy::DescriptionsLocalised)
          .Build();
  return info;
}

// Copies the properties through their setters and the sub-objects through their own Assign.
void THierarchy::Assign(const TPersistent& source) {
  auto* s = dynamic_cast<const THierarchy*>(&source);
  if (!s) return;
  SetNumber(s->fNumber);
  SetName(s->fName);
  SetDescription(s->fDescription);
  SetParent(s->fParent);
  SetGroupType(s->fGroupType);
  fLanguages->Assign(*s->fLanguages);
  fNamesLocalised->Assign(*s->fNamesLocalised);
  fDescriptionsLocalised->Assign(*s->fDescriptionsLocalised);
}

const ClassInfo& THierarchies::Class() const {
  static const ClassInfo info("THierarchies", {});
  return info;
}

void THierarchies::Assign(const TPersistent& source) {
  if (auto* s = dynamic_cast<const THierarchies*>(&source); s && s != this) AssignItems(*s);
}

// Linear search: among duplicate numbers the first group wins, and -1 means no group matches.
int THierarchies::IndexOfNumber(int32_t number) const {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->Number() == number) return i;
  return -1;
}

// --- TRegistryIni -----------------------------------------------------------

TRegistryIni::TRegistryIni() : fHierarchyNumber(std::make_unique<TIntegerList>()) {
  // The group list of a registry entry reports its edits to the entry.
  fHierarchyNumber->OnChanged.ReportTo(this);
}

void TRegistryIni::Inserted() {
  // See THierarchy::Inserted.
  if (auto* c = static_cast<TRegistryInis*>(Collection()))
    fNumber = c->Reading() ? c->Count() : SmallestFreeNumber(c);
}

const ClassInfo& TRegistryIni::Class() const {
  static const ClassInfo info =
      PropTable<TRegistryIni>("TRegistryIni")
          .Int("Number", &TRegistryIni::Number, &TRegistryIni::SetNumber)
          .Str("Key", &TRegistryIni::Key, &TRegistryIni::SetKey)
          .Str("Value", &TRegistryIni::Value, &TRegistryIni::SetValue)
          .Enum<TRegistryDataType>("DataType", &TRegistryIni::DataType, &TRegistryIni::SetDataType)
          .Set<TOperationSystemType>("OperationSystem", &TRegistryIni::OperationSystem,
                                     &TRegistryIni::SetOperationSystem)
          .Enum<TRegistryUpdateType>("UpdateType", &TRegistryIni::UpdateType, &TRegistryIni::SetUpdateType)
          .Obj("HierarchyNumber", &TRegistryIni::HierarchyNumber)
          .Build();
  return info;
}

// Copies the properties through their setters, then Mark and State directly, as TFile::Assign
// does.
void TRegistryIni::Assign(const TPersistent& source) {
  auto* s = dynamic_cast<const TRegistryIni*>(&source);
  if (!s) return;
  SetNumber(s->fNumber);
  SetKey(s->fKey);
  SetValue(s->fValue);
  SetDataType(s->fDataType);
  SetOperationSystem(s->fOperationSystem);
  SetUpdateType(s->fUpdateType);
  fHierarchyNumber->Assign(*s->fHierarchyNumber);
  Mark = s->Mark;
  State = s->State;
}

const ClassInfo& TRegistryInis::Class() const {
  static const ClassInfo info("TRegistryInis", {});
  return info;
}

void TRegistryInis::Assign(const TPersistent& source) {
  if (auto* s = dynamic_cast<const TRegistryInis*>(&source); s && s != this) AssignItems(*s);
}

int TRegistryInis::IndexOfNumber(int32_t number) const {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->Number() == number) return i;
  return -1;
}

// Matches the key case-folded, only among entries of the given update type.
bool TRegistryInis::ContainsKey(const std::string& key, TRegistryUpdateType updateType) const {
  std::string k = FoldCase(key);
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->UpdateType() == updateType && FoldCase(Items(i)->Key()) == k) return true;
  return false;
}

// --- TDialog ----------------------------------------------------------------

TDialog::TDialog() : fLanguages(std::make_unique<TIntegerList>()) { fLanguages->OnChanged.ReportTo(this); }

// Unlike groups and registry entries, a dialog's number is always the collection's count at
// insertion, whether reading or not, with no search for a free number.
void TDialog::Inserted() {
  if (Collection()) fNumber = Collection()->Count();
}

const ClassInfo& TDialog::Class() const {
  static const ClassInfo info =
      PropTable<TDialog>("TDialog")
          .Int("Number", &TDialog::Number, &TDialog::SetNumber)
          .Str("Title", &TDialog::Title, &TDialog::SetTitle)
          .Str("Description", &TDialog::Description, &TDialog::SetDescription)
          .Str("SourceFile", &TDialog::SourceFile, &TDialog::SetSourceFile)
          .Enum<TDialogType>("DialogType", &TDialog::DialogType, &TDialog::SetDialogType)
          .Enum<TDialogTextKind>("DialogTextKind", &TDialog::DialogTextKind, &TDialog::SetDialogTextKind)
          .Enum<TDialogTextLocation>("DialogTextLocation", &TDialog::DialogTextLocation,
                                     &TDialog::SetDialogTextLocation)
          .Str("InlineText", &TDialog::InlineText, &TDialog::SetInlineText)
          .Obj("Languages", &TDialog::Languages)
          .Build();
  return info;
}

// The language list is copied with its own Assign, which fires that list's notifications.
void TDialog::Assign(const TPersistent& source) {
  auto* s = dynamic_cast<const TDialog*>(&source);
  if (!s) return;
  SetNumber(s->fNumber);
  SetTitle(s->fTitle);
  SetDescription(s->fDescription);
  SetSourceFile(s->fSourceFile);
  SetDialogType(s->fDialogType);
  SetDialogTextKind(s->fDialogTextKind);
  SetDialogTextLocation(s->fDialogTextLocation);
  SetInlineText(s->fInlineText);
  fLanguages->Assign(*s->fLanguages);
}

const ClassInfo& TDialogs::Class() const {
  static const ClassInfo info("TDialogs", {});
  return info;
}

void TDialogs::Assign(const TPersistent& source) {
  if (auto* s = dynamic_cast<const TDialogs*>(&source); s && s != this) AssignItems(*s);
}

// --- TProgram ---------------------------------------------------------------

TProgram::TProgram()
    : fName("New program"),
      fIniFileParams(std::make_unique<TInifileParams>()),
      fDescriptions(std::make_unique<TStrings>()),
      fSupportUrlsLocalised(std::make_unique<TStrings>()),
      fVersion(std::make_unique<TVersion>()),
      fFtpSettings(std::make_unique<TFTPSettings>()),
      fFiles(std::make_unique<TFiles>(this)),
      fHierarchies(std::make_unique<THierarchies>(this)),
      fRegistryInis(std::make_unique<TRegistryInis>()),
      fDialogs(std::make_unique<TDialogs>()),
      fSupportedLanguages(std::make_unique<TIntegerList>()) {
  // A new program starts with anonymous passive FTP on port 21, using the default anonymous
  // password.
  fFtpSettings->SetAuthentificationMode(amAnonymous);
  fFtpSettings->SetUsername("anonymous");
  fFtpSettings->SetPassword(kDefaultAnonymousFtpPassword);
  fFtpSettings->SetPassiveMode(true);
  fFtpSettings->SetPort("21");
  // Each owned part forwards its changes to this program through the same lambda.
  auto notify = [this] { Changed(); };
  fIniFileParams->OnModified = notify;
  fDescriptions->OnChange = notify;
  fSupportUrlsLocalised->OnChange = notify;
  fVersion->OnModified = notify;
  fFtpSettings->OnModified = notify;
  fFiles->OnModified = notify;
  fHierarchies->OnModified = notify;
  fRegistryInis->OnModified = notify;
  fDialogs->OnModified = notify;
  fSupportedLanguages->OnChanged = notify;
}

const ClassInfo& TProgram::Class() const {
  static const ClassInfo info =
      PropTable<TProgram>("TProgram")
          .Str("Name", &TProgram::Name, &TProgram::SetName)
          .Str("ExeName", &TProgram::ExeName, &TProgram::SetExeName)
          .Enum<TBasePathType>("BasePathType", &TProgram::BasePathType, &TProgram::SetBasePathType)
          .Str("BasePath", &TProgram::BasePath, &TProgram::SetBasePath)
          .Obj("IniFileParams", &TProgram::IniFileParams)
          .Float("LastUpdateDate", &TProgram::LastUpdateDate, &TProgram::SetLastUpdateDate)
          .Str("DefaultDescription", &TProgram::DefaultDescription, &TProgram::SetDefaultDescription)
          .Obj("Descriptions", &TProgram::Descriptions)
          .Str("SupportUrl", &TProgram::SupportUrl, &TProgram::SetSupportUrl)
          .Obj("SupportUrlsLocalised", &TProgram::SupportUrlsLocalised)
          .Str("SupportName", &TProgram::SupportName, &TProgram::SetSupportName)
          .Str("SupportEmail", &TProgram::SupportEmail, &TProgram::SetSupportEmail)
          .Str("UpdateUrl", &TProgram::UpdateUrl, &TProgram::SetUpdateUrl)
          .Str("UpdateUrl2", &TProgram::UpdateUrl2, &TProgram::SetUpdateUrl2)
          .Str("UpdateUrl3", &TProgram::UpdateUrl3, &TProgram::SetUpdateUrl3)
          .Bool("VersionSupport", &TProgram::VersionSupport, &TProgram::SetVersionSupport)
          .Bool("AutoIncBuild", &TProgram::AutoIncBuild, &TProgram::SetAutoIncBuild)
          .Obj("Version", &TProgram::Version)
          .Bool("NeedLatestNorvexUpdate", &TProgram::NeedLatestNorvexUpdate, &TProgram::SetNeedLatestNorvexUpdate)
          .Obj("FtpSettings", &TProgram::FtpSettings)
          .Obj("Files", &TProgram::Files)
          .Obj("Hierarchies", &TProgram::Hierarchies)
          .Obj("RegistryInis", &TProgram::RegistryInis)
          .Obj("Dialogs", &TProgram::Dialogs)
          .Set<TDialogType>("ActiveDialogTypes", &TProgram::ActiveDialogTypes, &TProgram::SetActiveDialogTypes)
          .Str("UniqueId", &TProgram::UniqueId, &TProgram::SetUniqueId)
          .Obj("SupportedLanguages", &TProgram::SupportedLanguages)
          .Build();
  return info;
}

// The vendor that owns the programs collection holding this program; nullptr while the program is
// in no collection.
TVendor* TProgram::Vendor() const {
  auto* c = static_cast<TPrograms*>(Collection());
  return c ? c->Owner() : nullptr;
}

// Keeps only the file name, e.g. "C:\App\run.exe" stores "run.exe"; the early return compares the
// full incoming text.
void TProgram::SetExeName(const std::string& value) {
  if (value == fExeName) return;
  fExeName = ExtractFileName(value);
  Changed();
}

void TProgram::SetUrl(std::string& field, const std::string& value) {
  if (value == field) return;
  field = Trim(value);
  Changed();
}

// Most properties go through their setters. The exe name, the last update date and the three
// update URLs are written straight into their fields, so they keep the source's exact text and
// fire no notification.
void TProgram::Assign(const TPersistent& source) {
  auto* s = dynamic_cast<const TProgram*>(&source);
  if (!s) return;
  SetName(s->fName);
  fExeName = s->fExeName;
  SetBasePathType(s->fBasePathType);
  SetBasePath(s->fBasePath);
  fIniFileParams->Assign(*s->fIniFileParams);
  fLastUpdateDate = s->fLastUpdateDate;
  SetDefaultDescription(s->fDefaultDescription);
  fDescriptions->Assign(*s->fDescriptions);
  SetSupportUrl(s->fSupportUrl);
  fSupportUrlsLocalised->Assign(*s->fSupportUrlsLocalised);
  SetSupportName(s->fSupportName);
  SetSupportEmail(s->fSupportEmail);
  fUpdateUrl = s->fUpdateUrl;
  fUpdateUrl2 = s->fUpdateUrl2;
  fUpdateUrl3 = s->fUpdateUrl3;
  SetVersionSupport(s->fVersionSupport);
  SetAutoIncBuild(s->fAutoIncBuild);
  fVersion->Assign(*s->fVersion);
  SetNeedLatestNorvexUpdate(s->fNeedLatestNorvexUpdate);
  fFtpSettings->Assign(*s->fFtpSettings);
  // Files are copied with their numbers and with the source's number bookkeeping (see
  // TFiles::Assign).
  fFiles->Assign(*s->fFiles);
  fHierarchies->Assign(*s->fHierarchies);
  fRegistryInis->Assign(*s->fRegistryInis);
  fDialogs->Assign(*s->fDialogs);
  SetActiveDialogTypes(s->fActiveDialogTypes);
  SetUniqueId(s->fUniqueId);
  fSupportedLanguages->Assign(*s->fSupportedLanguages);
  SetNote(s->fNote);
}

const ClassInfo& TPrograms::Class() const {
  static const ClassInfo info("TPrograms", {});
  return info;
}

// --- TVendor ----------------------------------------------------------------

TVendor::TVendor()
    : fPrograms(std::make_unique<TPrograms>(this)),
      fDescriptions(std::make_unique<TStrings>()),
      fHomepagesLocalised(std::make_unique<TStrings>()),
      fLogo(std::make_unique<TBitmap>()),
      fSupportUrlsLocalised(std::make_unique<TStrings>()),
      fSupportNamesLocalised(std::make_unique<TStrings>()),
      fSupportEmailsLocalised(std::make_unique<TStrings>()) {
  // The programs collection, the localized texts and the logo all report to this vendor.
  auto notify = [this] { Changed(); };
  fPrograms->OnModified = notify;
  fDescriptions->OnChange = notify;
  fHomepagesLocalised->OnChange = notify;
  fLogo->OnChange = notify;
  fSupportUrlsLocalised->OnChange = notify;
  fSupportNamesLocalised->OnChange = notify;
  fSupportEmailsLocalised->OnChange = notify;
}

const ClassInfo& TVendor::Class() const {
  static const ClassInfo info =
      PropTable<TVendor>("TVendor")
          .Bool("Trusted", &TVendor::Trusted, &TVendor::SetTrusted)
          .Str("Name", &TVendor::Name, &TVendor::SetName)
          .Str("UniqueId", &TVendor::UniqueId, &TVendor::SetUniqueId)
          .Obj("Programs", &TVendor::Programs)
          .Str("DefaultDescription", &TVendor::DefaultDescription, &TVendor::SetDefaultDescription)
          .Obj("Descriptions", &TVendor::Descriptions)
          .Str("Homepage", &TVendor::Homepage, &TVendor::SetHomepage)
          .Obj("HomepagesLocalised", &TVendor::HomepagesLocalised)
          .Obj("Logo", &TVendor::Logo)
          .Str("SupportUrl", &TVendor::SupportUrl, &TVendor::SetSupportUrl)
          .Str("SupportName", &TVendor::SupportName, &TVendor::SetSupportName)
          .Str("SupportEmail", &TVendor::SupportEmail, &TVendor::SetSupportEmail)
          .Obj("SupportUrlsLocalised", &TVendor::SupportUrlsLocalised)
          .Obj("SupportNamesLocalised", &TVendor::SupportNamesLocalised)
          .Obj("SupportEmailsLocalised", &TVendor::SupportEmailsLocalised)
          .Build();
  return info;
}

// Copies the vendor's own data, but neither its programs nor its Trusted flag, by direct field
// writes, then fires one notification.
void TVendor::AssignVendorData(const TPersistent& source) {
  auto* s = dynamic_cast<const TVendor*>(&source);
  if (!s || s == this) return;
  fName = s->fName;
  fHomepage = s->fHomepage;
  fDefaultDescription = s->fDefaultDescription;
  fDescriptions->Assign(*s->fDescriptions);
  fLogo->Assign(*s->fLogo);
  fSupportUrl = s->fSupportUrl;
  fSupportEmail = s->fSupportEmail;
  fSupportName = s->fSupportName;
  fHomepagesLocalised->Assign(*s->fHomepagesLocalised);
  fSupportUrlsLocalised->Assign(*s->fSupportUrlsLocalised);
  fSupportNamesLocalised->Assign(*s->fSupportNamesLocalised);
  fSupportEmailsLocalised->Assign(*s->fSupportEmailsLocalised);
  fUniqueId = s->fUniqueId;
  Changed();
}

// Replaces the programs with copies of the source's programs in the same order; TakeOver depends
// on that order.
void TVendor::Assign(const TPersistent& source) {
  auto* s = dynamic_cast<const TVendor*>(&source);
  if (!s || s == this) return;
  AssignVendorData(*s);
  fPrograms->Clear();
  for (int i = 0; i < s->fPrograms->Count(); ++i) fPrograms->Add()->Assign(*s->fPrograms->Items(i));
  Changed();
}

// Sets placeholder texts, in English for primary language 9 and in German otherwise; Trusted is
// cleared directly, without a notification.
void TVendor::SetVendorDefaults(int32_t languageId) {
  SetName((languageId & 0xFF) == 9 ? "<Your company name>" : "<Ihr Firmenname>");
  SetHomepage("http://");
  SetSupportUrl("http://");
  fTrusted = false;
}

const ClassInfo& TVendors::Class() const {
  static const ClassInfo info("TVendors", {});
  return info;
}

// Clears, then appends a copy of each source vendor in order.
void TVendors::Assign(const TPersistent& source) {
  auto* s = dynamic_cast<const TVendors*>(&source);
  if (!s || s == this) return;
  Clear();
  for (int i = 0; i < s->Count(); ++i) Add()->Assign(*s->Items(i));
}

// Searches the programs of each vendor in order and returns the first whose id matches under
// SameFolded.
TProgram* TVendors::FindProgram(const std::string& uniqueId) const {
  for (int v = 0; v < Count(); ++v) {
    TPrograms* progs = Items(v)->Programs();
    for (int p = 0; p < progs->Count(); ++p)
      if (SameFolded(progs->Items(p)->UniqueId(), uniqueId)) return progs->Items(p);
  }
  return nullptr;
}

// --- TUpdateScript ----------------------------------------------------------

TUpdateScript::TUpdateScript() : fVersion("1.0"), fVendors(std::make_unique<TVendors>()) {
  // The vendor collection reports its changes to the script.
  fVendors->OnModified.ReportTo(this);
}

TUpdateScript::~TUpdateScript() = default;

const ClassInfo& TUpdateScript::Class() const {
  static const ClassInfo info = PropTable<TUpdateScript>("TUpdateScript")
                                    .Obj("Vendors", &TUpdateScript::Vendors)
                                    .Str("Version", &TUpdateScript::Version, &TUpdateScript::SetVersion)
                                    .Build();
  return info;
}

// Copies only the vendors; the script's Version is left as it is.
void TUpdateScript::Assign(const TPersistent& source) {
  if (auto* s = dynamic_cast<const TUpdateScript*>(&source); s && s != this) fVendors->Assign(*s->fVendors);
}

// Moves the files instead of copying them: afterwards each program of source has an empty file
// list.
void TUpdateScript::TakeOver(TUpdateScript& source) {
  if (&source == this) return;
  // Every program's files are set aside, the rest is copied as Assign
  // does, and the files go to the copied programs, which Assign makes in
  // the same order. Copying a file keeps everything of it, including its
  // number, so moving it gives the same project.
  std::vector<std::unique_ptr<TFiles>> files;
  auto eachProgram = [](TUpdateScript& s, const std::function<void(TProgram&)>& f) {
    for (int v = 0; v < s.Vendors()->Count(); ++v) {
      TPrograms* programs = s.Vendors()->Items(v)->Programs();
      for (int p = 0; p < programs->Count(); ++p) f(*programs->Items(p));
    }
  };
  // Each program's files are swapped into a fresh TFiles, which leaves source's programs empty, so
  // the Assign below copies no files.
  eachProgram(source, [&](TProgram& p) {
    files.push_back(std::make_unique<TFiles>());
    files.back()->Swap(*p.Files());
  });
  Assign(source);
  size_t next = 0;
  // The held file lists are handed out in the same vendor-then-program order; with equal counts,
  // each program gets back its own files.
  eachProgram(*this, [&](TProgram& p) {
    if (next < files.size()) p.Files()->Swap(*files[next++]);
  });
}

// The callbacks are optional; with none set, progress and status reports do nothing.
void TUpdateScript::DoProgress(int position, int max) {
  if (OnProgress) OnProgress(this, position, max);
}

void TUpdateScript::DoStatus(const std::string& text) {
  if (OnStatus) OnStatus(this, text);
}

// Every file is compressed except one with an ".xml" extension, compared by SameText; e.g.
// "data.bin" and a name without a dot give true.
bool TUpdateScript::CompressedFor(const std::string& fileName) {
  std::string name = ExtractFileName(fileName);
  size_t dot = name.rfind('.');
  return !(dot != std::string::npos && SameText(name.substr(dot), ".xml"));
}
