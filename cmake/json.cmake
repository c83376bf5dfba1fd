find_package(nlohmann_json 3.10 CONFIG REQUIRED)
