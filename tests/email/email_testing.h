// Helpers of the email tests: an email object loaded from a text, and the owned wide
// results of the email object taken into strings.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "ZelEmail.h"

namespace zel::testing {

inline std::unique_ptr<CZelEmail> LoadEmail(const std::string& text) {
  auto email = std::make_unique<CZelEmail>();
  EXPECT_TRUE(email->LoadFromBuffer(text.data(), static_cast<DWORD>(text.size())));
  return email;
}

// A wide result of the email object (freed here), or nullopt for null.
inline std::optional<std::u16string> Take(LPWSTR text) {
  if (text == nullptr) return std::nullopt;
  std::u16string copy(text);
  free(text);
  return copy;
}

inline std::string Raw(CZelEmail& email) {
  LPCSTR text = email.GetRawMessage();
  return text ? text : "(null)";
}

}  // namespace zel::testing
