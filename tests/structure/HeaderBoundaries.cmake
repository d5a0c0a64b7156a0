# The boundary between the core's public headers and the media libraries,
# checked on the sources:
#  1. The public headers of the core, and every project header they include,
#     include no media library header and no internal header, and name no
#     library type outside comments.
#  2. The windows, the entry points, the tools and the profile logic
#     (ui/, app/, tools/, profiles/) include no library header, neither the
#     library bindings (media/FFmpegApi.h, media/LibHandles.h) nor any
#     internal header (a detail/ folder); every engine, prober, profile,
#     media and player header they include obeys rule 1.
# The libraries are FFmpeg's (<libav...>, <libsw...>: AV..., Sws..., Swr...
# types) and SDL (<SDL...>: SDL_... types).
# Internal headers live in a detail/ folder of their part (engine/detail/,
# probe/detail/, media/detail/, player/detail/) and are for that part, the
# other core parts that share its objects (the player attaches a prober) and
# the tests.
#   cmake -DSOURCE_DIR=... [-DPUBLIC_HEADERS=a.h;b.h] -P HeaderBoundaries.cmake
cmake_minimum_required(VERSION 3.20)

if(NOT DEFINED PUBLIC_HEADERS)
  set(PUBLIC_HEADERS
      engine/FFmpegVCL.h       # the engine component
      engine/FFmpegRecords.h   # the records that cross its boundary
      engine/EngineQueries.h   # what the libraries can do, in the engine's terms
      engine/Previewer.h       # the conversion previewer's window side
      engine/WorkFiles.h       # the hidden work files of outputs being written
      probe/AVProbe.h          # the prober
      probe/MediaInfo.h        # the facts of the information window
      player/FFPlay.h          # the preview player
      player/SoundClip.h       # the snapshot sound
      media/BitmapConverter.h  # pictures as bitmaps for hooks, previews and snapshots
      media/FFmpegLoader.h     # loading the libraries
      media/FFmpegLogger.h     # the logger
      media/FileKind.h         # what an input name points at
      media/MediaHelpers.h)    # times, error texts, media type names
endif()
set(OUTER_FOLDERS ui app tools profiles)
set(REACH_CHECKED_PARTS engine probe profiles media player)

set(library_include "<((libav|libsw|libpostproc)[a-z]*/|SDL)[^>]*>")
set(internal_include "\"(media/FFmpegApi\\.h|media/LibHandles\\.h|[^\"]*/detail/[^\"]*)\"")
# The libraries' type names: AVFormatContext, AVCodec, SwsContext,
# SwrContext, SDL_Event, ...
set(library_type
    "(^|[^A-Za-z0-9_])(AV[A-Z][A-Za-z0-9]*|Sws(Context|Filter|Vector)|Swr(Context|DitherType|Engine|FilterType)|SDL_[A-Za-z0-9_]+)")

set(violations "")
macro(violation text)
  list(APPEND violations "${text}")
endmacro()

# The project headers `file` includes ("dir/name.h" under SOURCE_DIR).
function(project_includes file out)
  file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  set(found "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${line}")
    if(EXISTS "${SOURCE_DIR}/${name}")
      list(APPEND found "${name}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The text of a file without comments and preprocessor lines.
function(code_of file out)
  file(READ "${SOURCE_DIR}/${file}" text)
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " text "${text}")
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REGEX REPLACE "(^|\n)[ \t]*#[^\n]*" "\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Rule 2's include part, for any file: its include lines.
function(forbidden_includes file out)
  file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include")
  set(found "")
  foreach(line IN LISTS lines)
    if(line MATCHES "${library_include}")
      list(APPEND found "library header ${CMAKE_MATCH_0}")
    elseif(line MATCHES "${internal_include}")
      list(APPEND found "internal header ${CMAKE_MATCH_0}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Rule 1 for `header` and the project headers it reaches; `via` names the
# file that brought it in.
set(checked "")
function(check_public header via)
  if(header IN_LIST checked)
    return()
  endif()
  list(APPEND checked "${header}")
  set(checked "${checked}" PARENT_SCOPE)
  set(where "${header}")
  if(NOT via STREQUAL "")
    set(where "${header} (included from ${via})")
  endif()
  forbidden_includes("${header}" bad)
  foreach(item IN LISTS bad)
    list(APPEND violations "${where}: includes ${item}")
  endforeach()
  code_of("${header}" code)
  if(code MATCHES "${library_type}")
    list(APPEND violations "${where}: names library type ${CMAKE_MATCH_2}")
  endif()
  set(violations "${violations}" PARENT_SCOPE)
  project_includes("${header}" next)
  foreach(inner IN LISTS next)
    if(NOT inner MATCHES "/detail/" AND NOT inner MATCHES "^media/(FFmpegApi|LibHandles)\\.h$")
      check_public("${inner}" "${header}")
      set(violations "${violations}" PARENT_SCOPE)
      set(checked "${checked}" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

foreach(header IN LISTS PUBLIC_HEADERS)
  if(NOT EXISTS "${SOURCE_DIR}/${header}")
    violation("${header}: public header is missing")
  else()
    check_public("${header}" "")
  endif()
endforeach()

foreach(folder IN LISTS OUTER_FOLDERS)
  file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${folder}/*.h"
       "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    forbidden_includes("${source}" bad)
    foreach(item IN LISTS bad)
      violation("${source}: includes ${item}")
    endforeach()
    project_includes("${source}" reached)
    foreach(header IN LISTS reached)
      string(REGEX MATCH "^[^/]+" part "${header}")
      if(part IN_LIST REACH_CHECKED_PARTS AND NOT header MATCHES "/detail/")
        check_public("${header}" "${source}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(REMOVE_DUPLICATES violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Header boundaries broken:\n  ${text}")
endif()
message(STATUS "Header boundaries hold: ${PUBLIC_HEADERS}")
