-- Demo shop. Subsystems add their rows in db/seed.d/*.sql (loaded before this file's last step).
CALL sincronizar_ids();
