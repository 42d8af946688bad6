# Writes OUTPUT, the table of every `inline constexpr int NAME = VALUE;` of
# HEADER as a function FUNCTION() in namespace scenario: the names the
# scenarios may write for ids. The values are the header's own constants, so
# the table cannot disagree with the program. A name under a block heading
# that gives template numbers, "// ---- Fuel list (112) and fuel form (111)",
# is an id of those screens. Run at build time:
#   cmake -DHEADER=... -DINCLUDE=... -DOUTPUT=... -DFUNCTION=... -P id_names.cmake
file(STRINGS "${HEADER}" lines REGEX "^(inline constexpr int [A-Z][A-Z0-9_]* = |// ---- )")
set(entries "")
set(templates "")
foreach(line IN LISTS lines)
  if(line MATCHES "^// ---- ")
    string(REGEX MATCHALL "\\(([0-9]+)\\)" numbers "${line}")
    string(REGEX REPLACE "[()]" "" numbers "${numbers}")
    list(LENGTH numbers count)
    if(count GREATER 2)
      message(FATAL_ERROR "${HEADER}: a block of more than two templates: ${line}")
    endif()
    list(JOIN numbers ", " templates)
    continue()
  endif()
  string(REGEX REPLACE "^inline constexpr int ([A-Z][A-Z0-9_]*) = .*$" "\\1" name "${line}")
  string(APPEND entries "        {\"${name}\", ${name}, {${templates}}},\n")
endforeach()
# The header as the sources include it: by its folder under the top of the
# tree, given as INCLUDE.
file(WRITE "${OUTPUT}" "\
// Made from ${INCLUDE} by id_names.cmake at build time.
#include \"${INCLUDE}\"
#include \"tests/runner/scenario.h\"

#include <span>

namespace scenario {

std::span<const IdName> ${FUNCTION}()
{
    static const IdName names[] = {
${entries}    };
    return names;
}

}  // namespace scenario
")
