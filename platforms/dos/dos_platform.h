// The DOS platform: the machine itself is the state, so there is nothing to keep beside it.
#pragma once

namespace tunnel {

struct Platform {};

}  // namespace tunnel
