# `cmake --install BUILD --prefix P` lays out the installation the engine
# finds by itself: the root is the parent of the library's folder, language
# data sit in "zorvik" under it and plug-ins in "lib" beside the library.
#   P/lib/libvelmor.so*            the library (SONAME libvelmor.so.<major>)
#   P/lib/pkgconfig/velmor.pc      for pkg-config (velmor-wrapper.pc: with
#                                  nlohmann_json, for the class wrapper)
#   P/lib/cmake/velmor/            for find_package(velmor): velmor::velmor
#                                  (component wrapper: velmor::wrapper)
#   P/include/                     the public headers
#   P/bin/velmor-analyze           the example host
#   P/zorvik/                      the English data made at set-up
# Components: "library" (all but the data) and "english-data" (derived from
# GPL data, so it can be left out or shipped apart).
#
# The library goes to plain "lib", never a multiarch folder such as
# lib/x86_64-linux-gnu: the engine takes the parent of the library's folder
# as its root, so one more level would put the root inside lib/.

set(VELMOR_INSTALL_CMAKEDIR lib/cmake/velmor)

install(TARGETS velmor EXPORT velmorTargets
        LIBRARY DESTINATION lib COMPONENT library NAMELINK_COMPONENT library)
target_include_directories(velmor INTERFACE $<INSTALL_INTERFACE:include>)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/ DESTINATION include COMPONENT library
        FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp")

# The installed example finds the library beside its own folder.
set_target_properties(velmor_analyze PROPERTIES INSTALL_RPATH "$ORIGIN/../lib")
install(TARGETS velmor_analyze RUNTIME DESTINATION bin COMPONENT library)

include(CMakePackageConfigHelpers)
install(EXPORT velmorTargets NAMESPACE velmor:: DESTINATION ${VELMOR_INSTALL_CMAKEDIR} COMPONENT library)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/velmorConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/velmorConfig.cmake
                              INSTALL_DESTINATION ${VELMOR_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/velmorConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/velmorConfig.cmake ${CMAKE_BINARY_DIR}/velmorConfigVersion.cmake
        DESTINATION ${VELMOR_INSTALL_CMAKEDIR} COMPONENT library)

# velmor.pc names the prefix given at install time (`--prefix`), not the one
# configured, so it is written when installing; DESTDIR stays out of it.
# velmor-wrapper.pc adds nlohmann_json, which the class wrapper's headers
# need, to velmor.
foreach(pc velmor velmor-wrapper)
  set(VELMOR_PC_TEMPLATE ${CMAKE_SOURCE_DIR}/cmake/${pc}.pc.in)
  set(VELMOR_PC_STAGED ${CMAKE_BINARY_DIR}/install/${pc}.pc)
  install(CODE "
    set(PROJECT_VERSION \"${PROJECT_VERSION}\")
    set(VELMOR_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    configure_file(\"${VELMOR_PC_TEMPLATE}\" \"${VELMOR_PC_STAGED}\" @ONLY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/pkgconfig\" TYPE FILE FILES \"${VELMOR_PC_STAGED}\")
  " COMPONENT library)
endforeach()

# The English data of scripts/make-english.sh, when it was run.
set(VELMOR_LANGUAGE_DIR ${CMAKE_BINARY_DIR}/languages)
install(CODE "
  if(NOT EXISTS \"${VELMOR_LANGUAGE_DIR}/english.language\")
    message(WARNING \"No English data in ${VELMOR_LANGUAGE_DIR} (scripts/make-english.sh makes it): none installed\")
  endif()
" COMPONENT english-data)
install(DIRECTORY ${VELMOR_LANGUAGE_DIR}/ DESTINATION zorvik COMPONENT english-data OPTIONAL)
