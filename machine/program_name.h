// The name a front end was run as, for its messages and its help: an
// installed viewer may be "scrollglass", and a user reads what they typed.
#pragma once

#include <string>

namespace sg {

// Takes argv[0] without its folder; an empty one leaves the name as it was.
void SetProgramName(const char* argv0);
// "sg" until set.
const std::string& ProgramName();

}  // namespace sg
