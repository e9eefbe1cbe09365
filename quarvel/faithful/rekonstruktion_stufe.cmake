# The fingerprint of the PDF-to-Word reconstruction's code, made while building: the SHA-256 of
# each listed source (its name and content) folded into one SHA-256, written as a function of the
# faithful library. Run as "cmake -DWURZEL=<tree> -DQUELLEN=<a;b;...> -DAUSGABE=<file> -P <this>";
# the output is rewritten only when the fingerprint changed.
set(gesamt "")
foreach(quelle IN LISTS QUELLEN)
  file(SHA256 "${WURZEL}/${quelle}" wert)
  string(APPEND gesamt "${quelle}=${wert}\n")
endforeach()
string(SHA256 abdruck "${gesamt}")
set(inhalt "// Made by quarvel/faithful/rekonstruktion_stufe.cmake while building.\nnamespace quarvel::faithful {\nconst char* rekonstruktion_fingerabdruck() noexcept { return \"${abdruck}\"; }\n}  // namespace quarvel::faithful\n")
set(alt "")
if(EXISTS "${AUSGABE}")
  file(READ "${AUSGABE}" alt)
endif()
if(NOT alt STREQUAL inhalt)
  file(WRITE "${AUSGABE}" "${inhalt}")
endif()
