// The launcher the whole-program cases run through on a POSIX system: the
// built programs forked and executed, with shell-script stand-ins.
#pragma once

#include "support/program.h"
