-- A DDD file: the version 5 tables, settings with the model identification and a signature, no measurements.
CREATE TABLE presets (id INTEGER PRIMARY KEY, name TEXT NOT NULL, xml TEXT NOT NULL, pos INTEGER);
CREATE TABLE measurements (id INTEGER PRIMARY KEY, name TEXT NOT NULL, spk BLOB NOT NULL, offset_ms REAL NOT NULL,
    measurement_voltage REAL NOT NULL DEFAULT 2.83);
CREATE TABLE extra_measurements (id INTEGER PRIMARY KEY, name TEXT NOT NULL, spk BLOB NOT NULL,
    offset_ms REAL NOT NULL, measurement_voltage REAL NOT NULL DEFAULT 2.83);
CREATE TABLE project_settings (id INTEGER PRIMARY KEY, file_version INTEGER NOT NULL, device_type_id INTEGER NOT NULL,
    spl_range_lo REAL NOT NULL, spl_range_hi REAL NOT NULL, group_delay_range_lo REAL NOT NULL,
    group_delay_range_hi REAL NOT NULL, device_configuration TEXT, model_id INTEGER NOT NULL DEFAULT 1,
    model_name TEXT NOT NULL DEFAULT '', vendor_id INTEGER NOT NULL DEFAULT 255, ddd_signature BLOB);
CREATE TABLE demo_devices (id INTEGER PRIMARY KEY, name TEXT NOT NULL, has_analog2 INTEGER NOT NULL,
    has_aes INTEGER NOT NULL, has_dante INTEGER NOT NULL);
INSERT INTO project_settings VALUES (1, 5, 130, 0, 0, 0, 0, NULL, 7, 'Model Four', 3,
    X'00112233445566778899aabbccddeeff00112233445566778899aabb');
INSERT INTO demo_devices VALUES (1, 'Stage', 0, 1, 0);
