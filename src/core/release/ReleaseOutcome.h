#pragma once
// What a release command leaves to its caller: whether it got through and
// what the user chose to do next. The caller (a release page, the
// unattended mode) turns the choice into a page switch or a follow-up run;
// the commands themselves know no window.

enum class TReleaseNext {
  Nothing,
  Upload,         // "Möchten Sie das Projekt hochladen?" answered Yes
  SelectGroups,   // ungrouped files: assign them on the groups page
  SelectDialogs,  // missing dialog defaults: give them on the dialogs page
  Recreate,       // the server files are out of date: create them first
};

struct TReleaseOutcome {
  // Creation: the control file was copied. Upload: the transfer ran to its
  // end. Deletion: the files were removed.
  bool Done = false;
  TReleaseNext Next = TReleaseNext::Nothing;

  explicit operator bool() const { return Done; }
};
