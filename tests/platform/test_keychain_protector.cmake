# The real keyring road needs a private D-Bus session with gnome-keyring; without
# both tools the test runs bare and skips itself.
find_program(KORVANE_DBUS_RUN_SESSION dbus-run-session)
find_program(KORVANE_GNOME_KEYRING_DAEMON gnome-keyring-daemon)
if(KORVANE_DBUS_RUN_SESSION AND KORVANE_GNOME_KEYRING_DAEMON)
  set(launcher ${CMAKE_CURRENT_LIST_DIR}/keyring_session.sh)
  # CMake before 3.29 prefixes add_test commands with the emulator; later ones use the launcher.
  set_target_properties(${TEST_TARGET} PROPERTIES
    CROSSCOMPILING_EMULATOR ${launcher}
    TEST_LAUNCHER ${launcher})
endif()
