#pragma once

#include <QString>

// LOCALAPPDATA when set and not empty, else the user's data home in its place;
// empty when neither is known.
[[nodiscard]] QString userDataBase();
// NABRU_DATA_HOME when set and not empty, else userDataBase() + "/Corvelo/Nabru";
// throws StateError when no base is known.
[[nodiscard]] QString userDataRoot();
// The data root, worked out once per process.
[[nodiscard]] QString projectRoot();
// The folder of the running program (the installed program folder).
[[nodiscard]] QString applicationRoot();

// Tests run from their own folder and set their own data root.
void overrideApplicationRoot(const QString& folder);
void forgetProjectRoot();
