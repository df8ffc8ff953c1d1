#pragma once

#include <cstdlib>
#include <string>

// An environment variable of this process for as long as the object lives, as libpq reads it (on Windows the
// C runtime's own copy of the environment).
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(const char* variable, const std::string& value) : name(variable) {
#ifdef _WIN32
        _putenv_s(name, value.c_str());
#else
        setenv(name, value.c_str(), 1);
#endif
    }
    ~ScopedEnvironmentVariable() {
#ifdef _WIN32
        _putenv_s(name, "");
#else
        unsetenv(name);
#endif
    }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    const char* name;
};
