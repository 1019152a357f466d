target_link_libraries(${name} PRIVATE charges_exchange db)
