#pragma once
// The project model: TUpdateScript -> TVendors/TVendor -> TPrograms/TProgram
// with their version, FTP and ini settings and the four content
// collections (files, groups, registry values, dialogs).
//
// Every setter compares and fires its object's OnModified only on a real
// change; items report to their collection, collections to their program,
// programs to their vendor, vendors to the root.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "NorvexUpdClasses.h"
#include "NorvexUpdTypes.h"
#include "Persistent.h"

// The password proposed for anonymous FTP log-ins of new programs.
extern const char* const kDefaultAnonymousFtpPassword;

class TVersion : public TModelObject {
 public:
  const ClassInfo& Class() const override;
  void Assign(const TPersistent& source) override;
  NVX_PROP(TCpuTypes, Cpu){cpuAll};
  NVX_PROP(TOperationSystemTypes, OperationSystem){osAll};
  NVX_PROP(int32_t, Major) = 1;
  NVX_PROP(int32_t, Minor) = 0;
  NVX_PROP(int32_t, Release) = 0;
  NVX_PROP(int32_t, Build) = 0;
};

class TFTPSettings : public TModelObject {
 public:
  const ClassInfo& Class() const override;
  void Assign(const TPersistent& source) override;
  // The stored text as a decimal number, or "21" when it is none.
  std::string Port() const;
  void SetPort(const std::string& value) { SetField(fPort, value); }
  const std::string& RawPort() const { return fPort; }
  NVX_PROP(TFtpAuthentificationMode, AuthentificationMode) = amAnonymous;
  NVX_PROP(std::string, Username);
  NVX_PROP(bool, PassiveMode) = false;

 public:
  // The FTP password in clear; only memory holds it so. The project file
  // keeps it protected with this user's key (the project may sit in
  // version control); published files never carry it.
  const std::string& Password() const { return fPassword; }
  // Setting the value it already has keeps a protected text that could
  // not be opened (an editor storing an empty field must not drop it).
  void SetPassword(const std::string& value);

  // The project file's text: the protected form (the same text again as
  // long as the password is unchanged, so an unchanged project saves to
  // the same bytes), the unopened protected text kept from the file, or
  // the built-in anonymous-login word as it is (no secret, and readable
  // by every colleague who opens the project). Throws ESecretError when a
  // password must be protected and the key store cannot be used.
  std::string StoredPassword() const;
  // Takes a text from a file: a protected one is opened with this user's
  // key, a clear one (older files) is taken as it is and protected at the
  // next save.
  void SetStoredPassword(const std::string& text);
  // Why the password read last could not be opened (another user's key,
  // an altered text); empty when it could. Never contains the secret.
  const std::string& PasswordError() const { return passwordError_; }

 private:
  std::string fPort;
  std::string fPassword;
  // The protected text of fPassword, or the one that could not be opened.
  mutable std::string storedPassword_;
  std::string passwordError_;
};

class TProgram;

class TInifileParams : public TModelObject {
 public:
  const ClassInfo& Class() const override;
  void Assign(const TPersistent& source) override;
  NVX_PROP(std::string, IniFileName);
  NVX_PROP(std::string, IniFileSection);

 public:
  const std::string& IniFileValue() const { return fIniFileValue; }
  // Keeps only the key: text from the first "=" on is dropped.
  void SetIniFileValue(const std::string& value);
  // The value of the key in the ini file, placeholders resolved.
  std::string ReadIniValue() const;

 private:
  std::string fIniFileValue;
};

class TFileOutline : public TModelObject {
 public:
  const ClassInfo& Class() const override;
  void Assign(const TPersistent& source) override;
  NVX_PROP(TDateTime, Date) = 0;
  NVX_PROP(int32_t, CompressedSize) = 0;
  NVX_PROP(int32_t, FileSize) = 0;
  NVX_PROP(std::string, Checksum);
  NVX_PROP(std::string, CompressedChecksum);
  NVX_PROP(TCompressionMethod, CompressionMethod) = cmNone;
};

class TLocation : public TModelObject {
 public:
  const ClassInfo& Class() const override;
  void Assign(const TPersistent& source) override;
  NVX_PLAIN_PROP(std::string, LocalSource);
  NVX_PROP(std::string, Source);
  NVX_PROP(std::string, Target);
};

class TFiles;

class TFile : public TCollectionItem {
 public:
  TFile();
  friend class TFiles;
  const ClassInfo& Class() const override;
  void Assign(const TPersistent& source) override;
  bool HasGroup(int32_t number) const { return fHierarchyNumber.Contains(number); }
  bool HasNoGroup() const { return fHierarchyNumber.Count() == 0; }
  TFiles* Files() const;

  NVX_PROP(std::string, UniqueID);
  NVX_PROP(std::string, Description);
  NVX_PROP(TFileMode, Mode) = fmAdd;
  NVX_PROP(TUpdateCriteria, UpdateCriteria) = ucVersion;
  NVX_PROP(bool, Terminate) = false;
  NVX_PROP(bool, Reboot) = false;
  NVX_PROP(bool, Startup) = false;
  NVX_PROP(bool, OleRegister) = false;

 public:
  const int32_t& Number() const { return fNumber; }
  // Also keeps the collection's highest number, from which new files count on.
  void SetNumber(const int32_t& value);
  TFileOutline* FileOutline() const { return &fFileOutline; }
  TVersion* Version() const { return &fVersion; }
  TLocation* Location() const { return &fLocation; }
  TIntegerList* HierarchyNumber() const { return &fHierarchyNumber; }
  // Two bytes of editor state; copied by Assign, never written to a file.
  uint8_t Mark = 0;
  uint8_t State = 0;

 protected:
  void Inserted() override;

 private:
  int32_t fNumber = 0;
  // Held in the file itself: a project may have a hundred thousand files,
  // and each part of its own would cost an allocation more per file.
  mutable TFileOutline fFileOutline;
  mutable TVersion fVersion;
  mutable TLocation fLocation;
  mutable TIntegerList fHierarchyNumber;
};

class TFiles : public TCollectionOf<TFile> {
 public:
  explicit TFiles(TProgram* owner = nullptr) : owner_(owner) {}
  const ClassInfo& Class() const override;
  void Assign(const TPersistent& source) override;
  TProgram* Owner() const { return owner_; }
  // Appends a file with the update criterion ucChecksum.
  TFile* Add();
  void Clear() override;
  int IndexOf(const TFile* file) const { return IndexOfItem(file); }
  bool ContainsFile(const std::string& localSource, const std::string& target, TFileMode mode) const;
  TFile* FindByUniqueID(const std::string& id) const;
  // Exchanges the files, with their numbering, with another collection.
  void Swap(TFiles& other);
  // Gives every file a unique Location.Source (the server file name).
  void AssignServerNames();
  // Numbers handed out in this run; never written.
  const std::vector<int32_t>& UsedNumbers() const { return usedNumbers_; }
  // Where the collection stands: TakeBack removes what was appended after
  // it and forgets the numbers handed out since, so that the next file
  // gets the number it would have got without them (a cancelled add).
  struct TAppendPoint {
    int count = 0;
    size_t usedNumbers = 0;
    int64_t highestNumber = 0;
  };
  TAppendPoint AppendPoint() const { return {Count(), usedNumbers_.size(), highestNumber_}; }
  // Returns the files removed (see Truncate).
  std::vector<std::unique_ptr<TCollectionItem>> TakeBack(const TAppendPoint& point);

 private:
  friend class TFile;
  TProgram* owner_;
  std::vector<int32_t> usedNumbers_;
  // The same numbers for the "already there" test: a linear search made
  // loading a project of n files quadratic.
  std::unordered_set<int32_t> usedIndex_;
  // The highest number any file of the collection carries or carried.
  int64_t highestNumber_ = 0;
};

class THierarchy : public TCollectionItem {
 public:
  THierarchy();
  const ClassInfo& Class() const override;
  void Assign(const TPersistent& source) override;
  NVX_PROP(int32_t, Number) = 0;
  NVX_PROP(std::string, Name);
  NVX_PROP(std::string, Description);
  NVX_PROP(int32_t, Parent) = 0;
  NVX_PROP(TGroupType, GroupType) = gtOther;

 public:
  TIntegerList* Languages() const { return fLanguages.get(); }
  TStrings* NamesLocalised() const { return fNamesLocalised.get(); }
  TStrings* DescriptionsLocalised() const { return fDescriptionsLocalised.get(); }

 protected:
  void Inserted() override;

 private:
  std::unique_ptr<TIntegerList> fLanguages;
  std::unique_ptr<TStrings> fNamesLocalised;
  std::unique_ptr<TStrings> fDescriptionsLocalised;
};

class THierarchies : public TCollectionOf<THierarchy> {
 public:
  explicit THierarchies(TProgram* owner = nullptr) : owner_(owner) {}
  const ClassInfo& Class() const override;
  void Assign(const TPersistent& source) override;
  TProgram* Owner() const { return owner_; }
  THierarchy* Add() { return static_cast<THierarchy*>(AddItem()); }
  int IndexOfNumber(int32_t number) const;

 private:
  TProgram* owner_;
};

class TRegistryIni : public TCollectionItem {
 public:
  TRegistryIni();
  const ClassInfo& Class() const override;
  void Assign(const TPersistent& source) override;
  NVX_PROP(int32_t, Number) = 0;
  NVX_PROP(std::string, Key);
  NVX_PROP(std::string, Value);
  NVX_PROP(TRegistryDataType, DataType) = rdtString;
  NVX_PROP(TOperationSystemTypes, OperationSystem){osAll};
  NVX_PROP(TRegistryUpdateType, UpdateType) = rutReplace;

 public:
  TIntegerList* HierarchyNumber() const { return fHierarchyNumber.get(); }
  bool HasGroup(int32_t number) const { return fHierarchyNumber->Contains(number); }
  bool HasNoGroup() const { return fHierarchyNumber->Count() == 0; }
  uint8_t Mark = 0;
  uint8_t State = 0;

 protected:
  void Inserted() override;

 private:
  std::unique_ptr<TIntegerList> fHierarchyNumber;
};

class TRegistryInis : public TCollectionOf<TRegistryIni> {
 public:
  const ClassInfo& Class() const override;
  void Assign(const TPersistent& source) override;
  TRegistryIni* Add() { return static_cast<TRegistryIni*>(AddItem()); }
  int IndexOfNumber(int32_t number) const;
  bool ContainsKey(const std::string& key, TRegistryUpdateType updateType) const;
};

class TDialog : public TCollectionItem {
 public:
  TDialog();
  const ClassInfo& Class() const override;
  void Assign(const TPersistent& source) override;
  bool IsDefault() const { return fLanguages->Contains(0); }
  NVX_PROP(int32_t, Number) = 0;
  NVX_PROP(std::string, Title);
  NVX_PROP(std::string, Description);
  NVX_PROP(std::string, SourceFile);
  NVX_PROP(TDialogType, DialogType) = dtWhatsNew;
  NVX_PROP(TDialogTextKind, DialogTextKind) = tkPlain;
  NVX_PROP(TDialogTextLocation, DialogTextLocation) = dtlInclude;
  NVX_PROP(std::string, InlineText);

 public:
  TIntegerList* Languages() const { return fLanguages.get(); }

 protected:
  void Inserted() override;

 private:
  std::unique_ptr<TIntegerList> fLanguages;
};

class TDialogs : public TCollectionOf<TDialog> {
 public:
  const ClassInfo& Class() const override;
  void Assign(const TPersistent& source) override;
  TDialog* Add() { return static_cast<TDialog*>(AddItem()); }
};

class TPrograms;
class TVendor;

class TProgram : public TCollectionItem {
 public:
  TProgram();
  const ClassInfo& Class() const override;
  void Assign(const TPersistent& source) override;
  TVendor* Vendor() const;

  NVX_PROP(std::string, Name);
  NVX_PROP(TBasePathType, BasePathType) = ptRegistryDefault;
  NVX_PROP(std::string, BasePath);
  NVX_PLAIN_PROP(TDateTime, LastUpdateDate) = 0;
  NVX_PROP(std::string, DefaultDescription);
  NVX_PROP(std::string, SupportUrl);
  NVX_PROP(std::string, SupportName);
  NVX_PROP(std::string, SupportEmail);
  NVX_PROP(bool, VersionSupport) = false;
  NVX_PROP(bool, AutoIncBuild) = false;
  NVX_PROP(bool, NeedLatestNorvexUpdate) = true;
  NVX_PROP(TDialogTypes, ActiveDialogTypes);
  NVX_PROP(std::string, UniqueId);
  // Free text kept with the program in memory only (copied by Assign).
  NVX_PROP(std::string, Note);

 public:
  const std::string& ExeName() const { return fExeName; }
  // Keeps only the file name part of the given path.
  void SetExeName(const std::string& value);
  const std::string& UpdateUrl() const { return fUpdateUrl; }
  const std::string& UpdateUrl2() const { return fUpdateUrl2; }
  const std::string& UpdateUrl3() const { return fUpdateUrl3; }
  // Compare untrimmed, store trimmed.
  void SetUpdateUrl(const std::string& value) { SetUrl(fUpdateUrl, value); }
  void SetUpdateUrl2(const std::string& value) { SetUrl(fUpdateUrl2, value); }
  void SetUpdateUrl3(const std::string& value) { SetUrl(fUpdateUrl3, value); }

  TInifileParams* IniFileParams() const { return fIniFileParams.get(); }
  TStrings* Descriptions() const { return fDescriptions.get(); }
  TStrings* SupportUrlsLocalised() const { return fSupportUrlsLocalised.get(); }
  TVersion* Version() const { return fVersion.get(); }
  TFTPSettings* FtpSettings() const { return fFtpSettings.get(); }
  TFiles* Files() const { return fFiles.get(); }
  THierarchies* Hierarchies() const { return fHierarchies.get(); }
  TRegistryInis* RegistryInis() const { return fRegistryInis.get(); }
  TDialogs* Dialogs() const { return fDialogs.get(); }
  TIntegerList* SupportedLanguages() const { return fSupportedLanguages.get(); }

  // The installation folder of the program on this computer.
  std::string GetLocalBasePath() const;
  int32_t ProgramTrustChecksum() const;

 private:
  void SetUrl(std::string& field, const std::string& value);
  std::string fExeName;
  std::string fUpdateUrl, fUpdateUrl2, fUpdateUrl3;
  std::unique_ptr<TInifileParams> fIniFileParams;
  std::unique_ptr<TStrings> fDescriptions;
  std::unique_ptr<TStrings> fSupportUrlsLocalised;
  std::unique_ptr<TVersion> fVersion;
  std::unique_ptr<TFTPSettings> fFtpSettings;
  std::unique_ptr<TFiles> fFiles;
  std::unique_ptr<THierarchies> fHierarchies;
  std::unique_ptr<TRegistryInis> fRegistryInis;
  std::unique_ptr<TDialogs> fDialogs;
  std::unique_ptr<TIntegerList> fSupportedLanguages;
};

class TPrograms : public TCollectionOf<TProgram> {
 public:
  explicit TPrograms(TVendor* owner = nullptr) : owner_(owner) {}
  const ClassInfo& Class() const override;
  TVendor* Owner() const { return owner_; }
  TProgram* Add() { return static_cast<TProgram*>(AddItem()); }

 private:
  TVendor* owner_;
};

class TVendor : public TCollectionItem {
 public:
  TVendor();
  const ClassInfo& Class() const override;
  void Assign(const TPersistent& source) override;
  // Copies the vendor's own data; Programs and Trusted stay as they are.
  void AssignVendorData(const TPersistent& source);
  // The placeholder texts of a new vendor, in the user-interface language
  // given by its primary language id (English for 9, else German).
  void SetVendorDefaults(int32_t languageId = 7);
  int32_t VendorTrustChecksum() const;

  NVX_PLAIN_PROP(bool, Trusted) = false;
  NVX_PROP(std::string, Name);
  NVX_PROP(std::string, UniqueId);
  NVX_PROP(std::string, DefaultDescription);
  NVX_PROP(std::string, Homepage);
  NVX_PROP(std::string, SupportUrl);
  NVX_PROP(std::string, SupportName);
  NVX_PROP(std::string, SupportEmail);

 public:
  TPrograms* Programs() const { return fPrograms.get(); }
  TStrings* Descriptions() const { return fDescriptions.get(); }
  TStrings* HomepagesLocalised() const { return fHomepagesLocalised.get(); }
  TBitmap* Logo() const { return fLogo.get(); }
  TStrings* SupportUrlsLocalised() const { return fSupportUrlsLocalised.get(); }
  TStrings* SupportNamesLocalised() const { return fSupportNamesLocalised.get(); }
  TStrings* SupportEmailsLocalised() const { return fSupportEmailsLocalised.get(); }

 private:
  std::unique_ptr<TPrograms> fPrograms;
  std::unique_ptr<TStrings> fDescriptions;
  std::unique_ptr<TStrings> fHomepagesLocalised;
  std::unique_ptr<TBitmap> fLogo;
  std::unique_ptr<TStrings> fSupportUrlsLocalised;
  std::unique_ptr<TStrings> fSupportNamesLocalised;
  std::unique_ptr<TStrings> fSupportEmailsLocalised;
};

class TVendors : public TCollectionOf<TVendor> {
 public:
  const ClassInfo& Class() const override;
  void Assign(const TPersistent& source) override;
  TVendor* Add() { return static_cast<TVendor*>(AddItem()); }
  // The first program of any vendor with this id (case-insensitive).
  TProgram* FindProgram(const std::string& uniqueId) const;
};

class TUpdateScript : public TModelObject {
 public:
  TUpdateScript();
  ~TUpdateScript() override;
  const ClassInfo& Class() const override;
  void Assign(const TPersistent& source) override;

  TVendors* Vendors() const { return fVendors.get(); }
  NVX_PLAIN_PROP(std::string, Version);

 public:
  TProgressEvent OnProgress;
  TStatusEvent OnStatus;

  // Resets the whole tree to zero values (Version becomes empty).
  void Clear();
  // Assign from a project just read, which is used up: the files, the
  // bulk of a large project, move over instead of being copied, so the
  // project is never held twice. The source keeps no files.
  void TakeOver(TUpdateScript& source);
  bool HasVendors() const { return fVendors->Count() > 0; }
  void DoProgress(int position, int max);
  void ReportPercent(int position) { DoProgress(position, 100); }
  void DoStatus(const std::string& text);

  // Project and control file forms: compressed = one zlib stream of the
  // XML document, else the plain document. Load/Save return success; the
  // reason of a failure is in LastError().
  bool SaveToStream(std::string& out, bool compressed);
  bool LoadFromStream(const std::string& data, bool compressed);
  // Writes a temporary file next to the target and renames it over the
  // target, so a failed save leaves the previous file intact.
  bool SaveToFile(const std::string& fileName, bool compressed);
  // A file that cannot be opened throws EFileError.
  bool LoadFromFile(const std::string& fileName, bool compressed);
  const std::string& LastError() const { return lastError_; }

  // The control file the update client reads: the project document with
  // every password element empty (the upload password is the vendor's
  // alone), compressed unless asked for the plain document.
  bool SaveControlToStream(std::string& out, bool compressed = true);
  // Whether `packed` (a control file) holds exactly the document
  // SaveControlToStream would write, whatever its packing.
  bool IsControlDocument(std::string_view packed);
  // Written atomically, like SaveToFile.
  bool SaveControlFile(const std::string& fileName);
  // Names every program whose stored FTP password this user's key cannot
  // open, with the reason and what to do; empty when there is none.
  std::string UnreadablePasswordsWarning() const;

  // The compressed flag for a file name: false exactly for ".xml".
  static bool CompressedFor(const std::string& fileName);

 private:
  std::unique_ptr<TVendors> fVendors;
  std::string lastError_;
};
