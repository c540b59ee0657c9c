# The Debian package, made by CPack from the install rules (scripts/package.sh):
# dist/bevra-manager_<version>_<arch>.deb. Its dependencies come from dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bevra-manager)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Brunsk)
set(CPACK_PACKAGE_CONTACT "Brunsk <bevra@brunsk.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "get and send program banks of the Bevra drum module")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# CPack puts the summary in front as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Bevra Manager is a desktop program for the Bevra MIDI drum module. It fetches
the program slots of one of the drum's banks into a bank file (.vx4_bank),
checks a bank file and sends it back to a chosen bank, and tests the MIDI
connection with a handshake.
.
The package also holds bevra-bank, the same bank jobs from the command line
with a bank history, and bevra-drum-emulator, a stand-in drum on virtual MIDI
ports.")
include(CPack)
