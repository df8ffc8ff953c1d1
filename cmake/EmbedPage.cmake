# Writes OUT, a C++ file that holds the files of DIR named in FILES (a ;-list of "path|file") as byte arrays,
# each with its content type by its extension, and pageAsset(), which finds one by the path it is served at.
set(type_html "text/html; charset=utf-8")
set(type_js "text/javascript; charset=utf-8")
set(type_css "text/css; charset=utf-8")
set(type_svg "image/svg+xml")
set(arrays "")
set(table "")
set(index 0)
foreach(entry IN LISTS FILES)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 path)
    list(GET fields 1 file)
    string(REGEX MATCH "[a-z]+$" extension "${file}")
    if(NOT DEFINED type_${extension})
        message(FATAL_ERROR "EmbedPage: no content type for ${file}")
    endif()
    set(type "${type_${extension}}")
    file(READ "${DIR}/${file}" bytes HEX)
    string(LENGTH "${bytes}" hex_length)
    math(EXPR length "${hex_length} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
    string(APPEND arrays "const char asset${index}[] = {${bytes} 0};\n")
    string(APPEND table "    {\"${path}\", \"${type}\", {asset${index}, ${length}}},\n")
    math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUT}.new" "// Made by cmake/EmbedPage.cmake from serve/page/.\n#include \"serve/page_assets.h\"\n\n"
     "#include <algorithm>\n#include <iterator>\n\nnamespace {\n\n${arrays}\n"
     "const PageAsset assets[] = {\n${table}};\n\n} // namespace\n\n"
     "const PageAsset* pageAsset(std::string_view path) {\n"
     "    const auto found = std::find_if(std::begin(assets), std::end(assets),\n"
     "                                    [&](const PageAsset& asset) { return asset.path == path; });\n"
     "    return found == std::end(assets) ? nullptr : found;\n}\n")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
