#pragma once
// The text form of registry hives (regedit exports, Wine's system.reg and
// user.reg), read into a list of changes that TRegistryView then applies.
// Not for use outside this folder.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Registry.h"

namespace reghive {

struct ParseError {
  size_t line;
  std::string message;
};

// One change to the tree; all of a file's changes are collected first so
// that a broken file leaves the view untouched.
struct Op {
  // MarkLink: the selected key is a symbolic link (Wine's "#link").
  enum Kind { SelectKey, DeleteKey, SetValue, DeleteValue, MarkLink } kind;
  TRegRoot root = TRegRoot::LocalMachine;
  std::vector<std::string> path;
  TRegValue value;
};

// "A\B\C" -> A, B, C; empty parts are dropped.
std::vector<std::string_view> SplitKeyPath(std::string_view path);

// Text of a hive file as UTF-8: regedit 5 writes UTF-16LE with a byte
// order mark, REGEDIT4 the ANSI code page, Wine plain ASCII.
std::string DecodeHiveText(std::string_view bytes);

// The changes of one file in order; throws ParseError.
std::vector<Op> ParseHiveText(std::string_view text, std::optional<TRegRoot> defaultRoot);

}  // namespace reghive
