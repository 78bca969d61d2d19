# sd_add_test(NAME name SOURCES ... LIBS ... [LABELS ...])
# One QtTest executable a test; widget tests run offscreen, every test gets its own scratch
# program folder so that tests never see each other's files.
function(sd_add_test)
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE Qt6::Test testsupport ${T_LIBS})
    set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${T_NAME} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        LABELS "${T_LABELS}"
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SD_BIN_DIR=${CMAKE_BINARY_DIR}/bin;SD_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
