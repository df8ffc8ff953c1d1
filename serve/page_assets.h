#pragma once

#include <string_view>

// The page's files, built into the program: it needs nothing from anywhere else.
struct PageAsset {
    std::string_view path;        // "/page.js"
    std::string_view contentType; // "text/javascript; charset=utf-8"
    std::string_view body;
};

// The asset served at `path`; nothing for any other path.
const PageAsset* pageAsset(std::string_view path);
