# The site is made by the administration tool, as a site of that size is in use.
add_dependencies(${name} chargecfg-admin)
target_compile_definitions(${name} PRIVATE CHARGECFG_ADMIN_PATH="$<TARGET_FILE:chargecfg-admin>")
target_link_libraries(${name} PRIVATE platform_dac SQLite::SQLite3)
