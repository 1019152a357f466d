target_link_libraries(${name} PRIVATE platform_dac PostgreSQL::PostgreSQL SQLite::SQLite3)
