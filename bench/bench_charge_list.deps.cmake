target_link_libraries(${name} PRIVATE db platform_ui PostgreSQL::PostgreSQL SQLite::SQLite3)
