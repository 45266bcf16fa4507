// A small JSON reader for what the platform's own parts write to each other (the state of
// controls for the desktop's tools). Strings come out as UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zel::json {

struct Member;

struct Value {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = kNull;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Value> items;                            // an array's
  std::vector<Member> members;  // an object's, in order

  // The member of that name, or a null value (also for what is not an object).
  const Value& operator[](std::string_view name) const;
  // The item at that index, or a null value.
  const Value& operator[](size_t index) const;
  bool IsNull() const { return kind == kNull; }
  // A number as an integer (rounded toward zero), `fallback` for anything else.
  int64_t Int(int64_t fallback = 0) const;
};

struct Member {
  std::string name;
  Value value;
};

// The value the text holds, or nothing when it is not well-formed JSON (or nests deeper
// than 64 levels).
std::optional<Value> Parse(std::string_view text);

}  // namespace zel::json
