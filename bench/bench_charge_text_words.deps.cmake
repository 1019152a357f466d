target_link_libraries(${name} PRIVATE charges PostgreSQL::PostgreSQL SQLite::SQLite3)
# The site is filled by the administration tool's charge generator.
target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tools/admin/ChargeGenerator.cpp)
target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tools/admin)
