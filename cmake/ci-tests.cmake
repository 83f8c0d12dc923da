# What the test command checks besides the test build's own suites, as entries
# of the test build, so that the command is one workflow (CMakePresets.json's
# ci): the other presets' builds and what is checked of them. Each has a label
# of its own, a test step of the workflow.

# The logic once more under AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer: any report fails the run.
add_test(NAME sanitize_offscreen COMMAND ${CMAKE_COMMAND} --workflow --preset sanitize
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(sanitize_offscreen PROPERTIES LABELS sanitize TIMEOUT 2400)

# The Debian package: built and installed by fixtures, the installed program
# started (TOLUMAR_EXE) and its windows tied to the installed entry by GNOME
# Shell and Plasma (tst_entry), removed again by the cleanup, whatever failed.
add_test(NAME package_built COMMAND ${PROJECT_SOURCE_DIR}/scripts/package.sh build)
add_test(NAME package_install COMMAND ${PROJECT_SOURCE_DIR}/scripts/package.sh install)
add_test(NAME package_remove COMMAND ${PROJECT_SOURCE_DIR}/scripts/package.sh remove)
add_test(NAME package_files COMMAND ${PROJECT_SOURCE_DIR}/scripts/package.sh files)
set_tests_properties(package_built PROPERTIES FIXTURES_SETUP package_built)
set_tests_properties(package_install PROPERTIES FIXTURES_SETUP package_installed FIXTURES_REQUIRED package_built)
set_tests_properties(package_remove PROPERTIES FIXTURES_CLEANUP package_installed)
add_test(NAME package_exits@openbox
         COMMAND ${PROJECT_SOURCE_DIR}/scripts/session.sh --session openbox -- $<TARGET_FILE:tst_exits>
                 "exit_ends_with_zero:exit button, normal, idle" "exit_ends_with_zero:exit button, closed and restored, idle")
set(package_checks package_files package_exits@openbox)
# The behaviour suite of the entry on the installed one, the program on XWayland
# and on Wayland (tests/tools/run_suites.sh).
foreach(shell gnome-wayland plasma)
    add_test(NAME package_entry@${shell}
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/session.sh --session ${shell}
                     -- ${PROJECT_SOURCE_DIR}/tests/tools/run_suites.sh $<TARGET_FILE:tst_entry>)
    list(APPEND package_checks package_entry@${shell})
endforeach()
set_tests_properties(${package_checks} PROPERTIES FIXTURES_REQUIRED package_installed
    ENVIRONMENT TOLUMAR_EXE=/usr/bin/tolumar)
set_property(TEST package_entry@gnome-wayland package_entry@plasma APPEND PROPERTY ENVIRONMENT
    "TOLUMAR_PROGRAM_PLATFORMS=default wayland")
set_tests_properties(package_built package_install package_remove ${package_checks} PROPERTIES
    LABELS package TIMEOUT 600 RESOURCE_LOCK tolumar_package)

# The Windows build, its suites under Wine, its zip and installer, and the
# installed program on Wine's desktop.
add_test(NAME windows_under_wine COMMAND ${PROJECT_SOURCE_DIR}/scripts/test-windows.sh)
set_tests_properties(windows_under_wine PROPERTIES LABELS windows TIMEOUT 3600)

# The session runner every desktop entry starts through.
add_test(NAME session_runner COMMAND ${PROJECT_SOURCE_DIR}/tests/tools/session_runner.sh)
set_tests_properties(session_runner PROPERTIES LABELS "desktop;openbox" TIMEOUT 300)
