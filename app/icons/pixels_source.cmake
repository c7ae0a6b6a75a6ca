# Writes a C++ source that defines the bytes of a raw picture as an array.
#   cmake -DINPUT=raw -DOUTPUT=file.cpp -DHEADER=folder/name.hpp -DNAMESPACE=ns -DNAME=var -P pixels_source.cmake
# The header declares `extern const std::array<std::uint8_t, N> NAME;` with the same N, so a
# picture of another size fails to compile instead of being read wrongly.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR bytes "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from the application's icon at build time.\n"
  "#include \"${HEADER}\"\n\n"
  "namespace ${NAMESPACE} {\n\n"
  "const std::array<std::uint8_t, ${bytes}> ${NAME}{{${body}}};\n\n"
  "}  // namespace ${NAMESPACE}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
