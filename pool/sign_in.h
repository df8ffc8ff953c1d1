#pragma once

#include <cstdint>
#include <string>

// Why the pool's server would not let a connection sign in, and where libpq looked for the password, for the
// person who puts it right; never the password.

enum class SignInProblem : std::uint8_t {
    NoPassword,      // the server asks for a password, and libpq has none for this connection
    PasswordRefused, // the password libpq sent is not the role's
    Refused,         // the server lets this role not sign in from here (its words say why)
};

struct SignInFailure {
    SignInProblem problem = SignInProblem::NoPassword;
    // The password file libpq read, or would have read; empty when the password came from elsewhere
    // (PGPASSWORD, a service file).
    std::string passwordFile;
    bool fileMissing = false;
};
