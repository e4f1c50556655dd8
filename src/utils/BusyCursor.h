#pragma once

// Moved to the platform's seams; kept until its last user includes that.
#include "platform/BusyCursor.h"
