CREATE TABLE dsp(id INTEGER PRIMARY KEY, device_type_id INTEGER NOT NULL, active_preset_id INTEGER, unique_id INTEGER UNIQUE);
CREATE TABLE device(id INTEGER PRIMARY KEY, category INTEGER NOT NULL, name TEXT NOT NULL, dsp_id INTEGER REFERENCES dsp(id));
CREATE TABLE device_loudspeaker_system(device_id INTEGER PRIMARY KEY REFERENCES device(id), system_type TEXT NOT NULL, pos_x REAL NOT NULL, pos_y REAL NOT NULL, pos_z REAL NOT NULL, dir_phi REAL NOT NULL, gain REAL NOT NULL, is_manual_pinpoint INTEGER, pinpoint INTEGER, cluster_setup TEXT, is_mute INTEGER NOT NULL DEFAULT 0);
CREATE TABLE line_array_component(id INTEGER PRIMARY KEY, device_id INTEGER NOT NULL REFERENCES device(id), component_type TEXT NOT NULL, mount_angle REAL, gain REAL, filter_setting INTEGER);
CREATE TABLE listener_object(id INTEGER PRIMARY KEY, name TEXT NOT NULL, object_type INTEGER NOT NULL, dir_phi REAL NOT NULL, pos_x REAL NOT NULL, pos_y REAL NOT NULL, pos_z REAL NOT NULL, colour TEXT NOT NULL);
CREATE TABLE listener_object_geometry(listener_object_id INTEGER NOT NULL REFERENCES listener_object(id), vertex_no INTEGER NOT NULL, pos_x REAL NOT NULL, pos_y REAL NOT NULL, pos_z REAL NOT NULL, PRIMARY KEY(listener_object_id, vertex_no));
CREATE TABLE routing(id INTEGER PRIMARY KEY, out_device_id INTEGER NOT NULL REFERENCES device(id), out_port_id TEXT NOT NULL, in_device_id INTEGER NOT NULL REFERENCES device(id), in_port_id TEXT NOT NULL, connection_type INTEGER NOT NULL);
CREATE TABLE scenario(id INTEGER PRIMARY KEY, listener_colour_index INTEGER NOT NULL);
INSERT INTO scenario VALUES(1, 0);
