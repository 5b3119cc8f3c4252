#pragma once

#include "access/accounts.h"
#include "access/sign_in_throttle.h"
#include "http/http_call.h"

#include <string>

// Refuses (429 with Retry-After) while `account` or the caller's address is held back.
void checkThrottle(SignInThrottle& throttle, const Call& call, const std::string& account);

// The signed-in user's current password, as a change of their own sign-in asks for it: held back
// by the sign-in throttle like a sign-in, a wrong one counted against the account and refused
// with 403 (a 401 would end the session). The slow hash runs outside the store's lock.
void verifyCurrentPassword(SignInThrottle& throttle, const Call& call, const std::string& password);
