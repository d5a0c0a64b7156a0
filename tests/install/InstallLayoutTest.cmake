# Installs the build into a fresh prefix and checks that the programs find
# what lies beside them: the files are where the program folder is, the links
# in bin/ lead there, the installed kestrix-cli converts a clip, and the
# installed kestrix starts, takes the program folder as its own (its settings
# land there) and keeps running.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DCLIP_TOOL=... -P InstallLayoutTest.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
set(home "${WORK_DIR}/home")
file(MAKE_DIRECTORY "${home}")

execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(app "${prefix}/lib/kestrix")
foreach(file kestrix kestrix-cli help.html sounds/cam.wav
        skins/msn.sui skins/winter.sui skins/mp10.sui skins/RealOne.sui skins/Longhorn.sui
        skins/DeepGreen.sui skins/DeepOrange.sui skins/GreenGlass.sui skins/OneBlue.sui
        skins/OneCyan.sui skins/SportsBlack.sui skins/xpgreen.sui skins/royale.sui
        ../../share/applications/kestrix.desktop
        ../../share/icons/hicolor/scalable/apps/kestrix.svg)
  if(NOT EXISTS "${app}/${file}")
    message(FATAL_ERROR "not installed: ${app}/${file}")
  endif()
endforeach()
foreach(program kestrix kestrix-cli)
  file(READ_SYMLINK "${prefix}/bin/${program}" target)
  if(NOT target STREQUAL "../lib/kestrix/${program}")
    message(FATAL_ERROR "bin/${program} leads to '${target}'")
  endif()
endforeach()
file(READ "${prefix}/share/applications/kestrix.desktop" desktop)
foreach(line "Exec=kestrix %F" "Icon=kestrix" "Type=Application")
  string(FIND "${desktop}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the desktop entry lacks '${line}'")
  endif()
endforeach()
file(READ "${app}/help.html" help)
string(FIND "${help}" "不是安全保护" at)
if(at LESS 0)
  message(FATAL_ERROR "help.html does not say that the lock is no protection")
endif()

# The command-line program through its link: a clip becomes an MP3.
execute_process(COMMAND "${CLIP_TOOL}" "${WORK_DIR}/clip.mp4" 1
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "no clip: ${error}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "HOME=${home}"
                "${prefix}/bin/kestrix-cli" -p 200 -o "${WORK_DIR}/out" "${WORK_DIR}/clip.mp4"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE error)
if(NOT result EQUAL 0 OR NOT EXISTS "${WORK_DIR}/out/clip.mp3")
  message(FATAL_ERROR "installed kestrix-cli failed (${result}): ${out} ${error}")
endif()

# The windows program through its link: still running after a few seconds,
# with its settings written into the program folder it found.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "HOME=${home}" QT_QPA_PLATFORM=offscreen
                "KESTRIX_MACHINE_INI=${WORK_DIR}/none.ini"
                "${prefix}/bin/kestrix"
                TIMEOUT 4 RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE error)
if(NOT result MATCHES "timeout")
  message(FATAL_ERROR "installed kestrix ended early (${result}): ${out} ${error}")
endif()
if(NOT EXISTS "${app}/system.ini")
  message(FATAL_ERROR "installed kestrix did not take ${app} as its folder")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
