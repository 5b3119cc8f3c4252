/*
 * Puts a shared throttle in front of password checks. One function turns a hold-back into a 429;
 * the other calls it first, then checks the signed-in user's password and reports the outcome to
 * the same throttle.
 */
#include "access/password_check.h"

#include "access/password_hash.h"
#include "common/field_rules.h"
#include "common/text_util.h"

void checkThrottle(SignInThrottle& throttle, const Call& call, const std::string& account)
{
    const auto wait = throttle.refusal(account, call.request.remote_addr);
    if (!wait) return;
    call.response.set_header("Retry-After", std::to_string(*wait));
    throw HttpError(429, "Too many failed sign-in attempts. Try again in " + countText(*wait, "second") + ".");
}

void verifyCurrentPassword(SignInThrottle& throttle, const Call& call, const std::string& password)
{
    const auto& user = call.signedIn();
    // The name an e-mail sign-in counts its failures under, so guesses here and there add up.
    const auto& account = !user.email.empty() ? user.email : !user.username.empty() ? user.username : user.id;
    // Comes before the hash, so a held-back caller costs no PBKDF2 run and gets the 429 even with
    // the right password.
    checkThrottle(throttle, call, account);
    if (password.empty()) throw HttpError(400, "Enter your current password.");
    if (password.size() > kMaxPasswordBytes || !verifyPassword(password, user.password)) {
        throttle.failed(account, call.request.remote_addr);
        throw HttpError(403, "Your current password is not correct.");
    }
    throttle.succeeded(account);
}
