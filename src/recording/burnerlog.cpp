/*
 * Defines the burner logging category, which shows only warnings and worse by default.
 */
#include "recording/burnerlog.h"

Q_LOGGING_CATEGORY(lcBurner, "kestrow.burner", QtWarningMsg)
