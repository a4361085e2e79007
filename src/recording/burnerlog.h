#pragma once

// The disc recording rooms' logging category, "kestrow.burner".

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcBurner)
