# Finding the system libraries. Each finder stops the configure step with the
# Debian package that provides what is missing, so a fresh machine tells the
# user exactly what to install (scripts/install-deps.sh installs them all).

include_guard(GLOBAL)
find_package(PkgConfig QUIET)

function(kinemo_missing what debian_package)
    message(FATAL_ERROR "${what} was not found. Install the Debian package '${debian_package}' "
                        "(or run scripts/install-deps.sh).")
endfunction()

macro(kinemo_find_qt)
    find_package(Qt6 COMPONENTS Core Gui Widgets PrintSupport Test QUIET)
    if(NOT Qt6_FOUND OR NOT Qt6Widgets_FOUND OR NOT Qt6PrintSupport_FOUND)
        kinemo_missing("Qt 6 (Core, Gui, Widgets, PrintSupport, Test)" "qt6-base-dev")
    endif()
endmacro()

# A pkg-config module as the imported target Kinemo::<name>.
function(kinemo_find_pkg name module debian_package)
    if(TARGET Kinemo::${name})
        return()
    endif()
    if(NOT PkgConfig_FOUND)
        kinemo_missing("pkg-config" "pkg-config")
    endif()
    pkg_check_modules(KINEMO_${name} QUIET IMPORTED_TARGET GLOBAL ${module})
    if(NOT KINEMO_${name}_FOUND)
        kinemo_missing("${module}" "${debian_package}")
    endif()
    add_library(Kinemo::${name} ALIAS PkgConfig::KINEMO_${name})
endfunction()

macro(kinemo_find_ffms2)
    kinemo_find_pkg(FFMS2 ffms2 libffms2-dev)
endmacro()

# FFmpeg's demuxers and muxers, for copying a movie's video stream without decoding it, and its
# scaler, for turning decoded frames into RGB.
macro(kinemo_find_ffmpeg)
    kinemo_find_pkg(AVFormat libavformat libavformat-dev)
    kinemo_find_pkg(AVCodec libavcodec libavcodec-dev)
    kinemo_find_pkg(AVUtil libavutil libavutil-dev)
    kinemo_find_pkg(SwScale libswscale libswscale-dev)
endmacro()

# The fast hash that fingerprints decoded pictures.
macro(kinemo_find_xxhash)
    kinemo_find_pkg(XXHash libxxhash libxxhash-dev)
endmacro()

macro(kinemo_find_image_codecs)
    kinemo_find_pkg(JPEG libjpeg libjpeg-dev)
    kinemo_find_pkg(PNG libpng libpng-dev)
    kinemo_find_pkg(ZLIB zlib zlib1g-dev)
    kinemo_find_pkg(OpenJPEG libopenjp2 libopenjp2-7-dev)
endmacro()

macro(kinemo_find_gtest)
    find_package(GTest QUIET)
    if(NOT GTest_FOUND)
        kinemo_missing("GoogleTest" "libgtest-dev")
    endif()
endmacro()
