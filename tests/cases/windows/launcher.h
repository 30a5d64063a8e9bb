// The launcher the whole-program cases run through on Windows: the built
// programs started with CreateProcess, with the stand-in program copied
// under each converter's name.
#pragma once

#include "support/windows_program.h"
