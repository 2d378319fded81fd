-- A developer project of file version 0: presets without positions, measurements without voltages, seven settings.
CREATE TABLE presets (id INTEGER PRIMARY KEY, name TEXT NOT NULL, xml TEXT NOT NULL);
CREATE TABLE measurements (id INTEGER PRIMARY KEY, name TEXT NOT NULL, spk BLOB NOT NULL, offset_ms REAL NOT NULL);
CREATE TABLE extra_measurements (id INTEGER PRIMARY KEY, name TEXT NOT NULL, spk BLOB NOT NULL,
    offset_ms REAL NOT NULL);
CREATE TABLE project_settings (id INTEGER PRIMARY KEY, file_version INTEGER NOT NULL, device_type_id INTEGER NOT NULL,
    spl_range_lo REAL NOT NULL, spl_range_hi REAL NOT NULL, group_delay_range_lo REAL NOT NULL,
    group_delay_range_hi REAL NOT NULL);
INSERT INTO project_settings VALUES (1, 0, 130, 50, 110, -1, 12);
INSERT INTO measurements VALUES (4, 'woofer', X'00', 1.25);
INSERT INTO extra_measurements VALUES (2, 'target', X'01', 0.5);
