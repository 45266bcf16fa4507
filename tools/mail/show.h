// What the add-in sees in a message: the summary it keeps for a selected message and what
// its email object reads from the message, as UTF-8 text for a person or as JSON.
#pragma once

#include <string>
#include <string_view>

namespace zel::mail {

std::string Show(std::string_view message, bool json);

}  // namespace zel::mail
