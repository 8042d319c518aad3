// icu.normalizer's functions by form name (forms.cpp), registered after the
// others with the same upvalues: 1 the ustring metatable, 2 the ustring pool.
#pragma once

#include "frame/frame.h"

namespace uw::svc {

extern const luaL_Reg normalizer_forms[];

}  // namespace uw::svc
