# The layer order of the libraries of quarvel/, from the bottom up: base, the operating-system
# layer, the frame's shared services, the subsystems, and on top the front ends (the window, then
# the start-up dispatch and command lines, which also start the window). A library may link and
# include only libraries listed before it. Where a lower library must reach a higher one, it owns
# a narrow interface that the start-up fills, and links and includes nothing upwards.
set(QUARVEL_SCHICHTEN base plattform frame engine reading reports printing native faithful ocr spreadsheet batch desktop gui app)

# quarvel_includes_pruefen(WURZEL VAR): every '#include "quarvel/<library>/..."' line of the sources
# of each library folder under WURZEL/quarvel names a library of the order below the folder's own
# (or the folder itself); VAR receives one line per include that does not.
function(quarvel_includes_pruefen wurzel var)
  set(falsch "")
  foreach(name IN LISTS QUARVEL_SCHICHTEN)
    list(FIND QUARVEL_SCHICHTEN "${name}" ort)
    file(GLOB quellen "${wurzel}/quarvel/${name}/*.cpp" "${wurzel}/quarvel/${name}/*.hpp")
    foreach(quelle IN LISTS quellen)
      file(STRINGS "${quelle}" zeilen REGEX "^[ \t]*#[ \t]*include[ \t]*\"quarvel/[^/\"]+/")
      foreach(zeile IN LISTS zeilen)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"quarvel/([^/\"]+)/.*$" "\\1" zielname "${zeile}")
        list(FIND QUARVEL_SCHICHTEN "${zielname}" zielort)
        if(zielort EQUAL -1 OR zielort GREATER ort)
          file(RELATIVE_PATH datei "${wurzel}" "${quelle}")
          string(APPEND falsch "\n  quarvel_${name} includes quarvel/${zielname} in ${datei}, which is not below it")
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(${var} "${falsch}" PARENT_SCOPE)
endfunction()

# The refusal, as configuring and the script below give it.
function(quarvel_schichten_verletzt falsch)
  list(JOIN QUARVEL_SCHICHTEN " " ordnung)
  message(FATAL_ERROR "A library links or includes against the layer order (${ordnung}):${falsch}\n"
                      "A library may link and include only libraries listed before it in quarvel/schichten.cmake.")
endfunction()

# As a script ("cmake -DWURZEL=<tree> -P quarvel/schichten.cmake"): the include check of a tree.
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED WURZEL)
  quarvel_includes_pruefen("${WURZEL}" _falsch)
  if(_falsch)
    quarvel_schichten_verletzt("${_falsch}")
  endif()
endif()
