# Unpacks a gzip-compressed PSF font and writes its bytes as a C++ array.
# cmake -DIN=font.psf.gz -DOUT=font_data.cpp -P font.cmake
execute_process(COMMAND gzip -dc ${IN} OUTPUT_FILE ${OUT}.psf RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot unpack the console font ${IN}")
endif()
file(READ ${OUT}.psf hex HEX)
file(REMOVE ${OUT}.psf)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT}.tmp
  "// Generated from ${IN}; not part of the sources.\n"
  "#include <cstddef>\n\n"
  "namespace sg {\n"
  "extern const unsigned char kConsoleFontPsf[] = {\n${bytes}\n};\n"
  "extern const std::size_t kConsoleFontPsfSize = ${size};\n"
  "}  // namespace sg\n")
file(RENAME ${OUT}.tmp ${OUT})
