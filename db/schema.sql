-- Base of the point-of-sale database. Later files in db/schema.d/ add the tables of each subsystem
-- (CREATE TABLE IF NOT EXISTS; columns for another file's table through ADD COLUMN IF NOT EXISTS).
-- Names in SQL are written in double quotes as string literals (no ANSI_QUOTES).

-- Key counters. Transactional like every table, so a replicated server (a Galera cluster)
-- carries them to every node: a counter is raised inside the transaction that calls getId and
-- stays locked until it commits. The program takes the sale's keys in blocks on an autocommit
-- connection of its own (core/ChavesEstacao.h), so no sale holds those counters; the few other
-- tables raise theirs inside the caller's transaction, and another station raising one meanwhile
-- waits in the server's lock queue for a bounded time. Two nodes raising one counter at once
-- conflict, and the later statement or transaction is repeated.
CREATE TABLE IF NOT EXISTS id_sequencia (
  tabela VARCHAR(64) NOT NULL PRIMARY KEY,
  ultimo BIGINT NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- A database made when the counters were kept outside transactions.
ALTER TABLE id_sequencia ENGINE=InnoDB;

DELIMITER //
-- The next key of a table: above every key handed out before and above the table's highest key
-- (the counter is raised to that by sincronizar_ids, run after loads and at start-up).
CREATE OR REPLACE FUNCTION getId(nome_tabela VARCHAR(64)) RETURNS BIGINT
  NOT DETERMINISTIC MODIFIES SQL DATA SQL SECURITY INVOKER
BEGIN
  INSERT INTO id_sequencia (tabela, ultimo) VALUES (LOWER(nome_tabela), LAST_INSERT_ID(1))
    ON DUPLICATE KEY UPDATE ultimo = LAST_INSERT_ID(ultimo + 1);
  RETURN LAST_INSERT_ID();
END//

-- Raises each counter that is below the highest key of its table (single-column integer primary
-- keys), for a table loaded or keyed outside getId. Stations take keys meanwhile, so nothing here
-- holds a counter across tables: a table's highest key and its counter are read without a lock,
-- and only a counter found below is raised, in a transaction of its own that locks that one row
-- and ends at once. What was raised (table, old and new value) is answered as the one result,
-- with what an earlier call raised before it failed: the caller logs exactly those.
-- The schema is named as a literal, so the server reads only this database's catalogue
-- (other databases may be created and dropped meanwhile).
CREATE OR REPLACE PROCEDURE sincronizar_ids()
  MODIFIES SQL DATA SQL SECURITY INVOKER
BEGIN
  DECLARE fim INT DEFAULT 0;
  DECLARE t VARCHAR(64);
  DECLARE c VARCHAR(64);
  DECLARE contador BIGINT;
  DECLARE cur CURSOR FOR SELECT tabela, coluna FROM tmp_sincronizar_ids;
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET fim = 1;
  CREATE TEMPORARY TABLE IF NOT EXISTS tmp_sincronizar_ids (tabela VARCHAR(64), coluna VARCHAR(64));
  -- Transactional: a raise rolled back leaves no line.
  CREATE TEMPORARY TABLE IF NOT EXISTS tmp_contadores_elevados (tabela VARCHAR(64), antigo BIGINT, novo BIGINT) ENGINE=InnoDB;
  DELETE FROM tmp_sincronizar_ids;
  SET @sincronizar_sql = CONCAT(
    'INSERT INTO tmp_sincronizar_ids SELECT k.TABLE_NAME, k.COLUMN_NAME ',
    'FROM information_schema.KEY_COLUMN_USAGE k JOIN information_schema.COLUMNS col ',
    'ON col.TABLE_SCHEMA = k.TABLE_SCHEMA AND col.TABLE_NAME = k.TABLE_NAME AND col.COLUMN_NAME = k.COLUMN_NAME ',
    'WHERE k.TABLE_SCHEMA = ', QUOTE(DATABASE()), ' AND col.TABLE_SCHEMA = ', QUOTE(DATABASE()),
    ' AND k.CONSTRAINT_NAME = ''PRIMARY'' AND k.TABLE_NAME <> ''id_sequencia'' ',
    'AND col.DATA_TYPE IN (''int'', ''bigint'', ''smallint'', ''mediumint'', ''tinyint'') ',
    'AND (SELECT COUNT(*) FROM information_schema.KEY_COLUMN_USAGE k2 WHERE k2.TABLE_SCHEMA = ', QUOTE(DATABASE()),
    ' AND k2.TABLE_NAME = k.TABLE_NAME AND k2.CONSTRAINT_NAME = ''PRIMARY'') = 1');
  PREPARE st FROM @sincronizar_sql;
  EXECUTE st;
  DEALLOCATE PREPARE st;
  COMMIT;
  OPEN cur;
  laco: LOOP
    FETCH cur INTO t, c;
    IF fim THEN LEAVE laco; END IF;
    SET @sincronizar_sql = CONCAT('SELECT COALESCE(MAX(`', REPLACE(c, '`', '``'), '`), 0) INTO @sincronizar_maior FROM `',
      REPLACE(t, '`', '``'), '`');
    PREPARE st FROM @sincronizar_sql;
    EXECUTE st;
    DEALLOCATE PREPARE st;
    SET contador = (SELECT ultimo FROM id_sequencia WHERE tabela = LOWER(t));
    IF @sincronizar_maior > COALESCE(contador, 0) THEN
      START TRANSACTION;
      BEGIN
        DECLARE CONTINUE HANDLER FOR NOT FOUND SET contador = NULL;
        SELECT ultimo INTO contador FROM id_sequencia WHERE tabela = LOWER(t) FOR UPDATE;
      END;
      IF @sincronizar_maior > COALESCE(contador, 0) THEN
        INSERT INTO id_sequencia (tabela, ultimo) VALUES (LOWER(t), @sincronizar_maior)
          ON DUPLICATE KEY UPDATE ultimo = GREATEST(ultimo, VALUES(ultimo));
        INSERT INTO tmp_contadores_elevados VALUES (LOWER(t), COALESCE(contador, 0), @sincronizar_maior);
      END IF;
      COMMIT;
    END IF;
  END LOOP;
  CLOSE cur;
  DROP TEMPORARY TABLE IF EXISTS tmp_sincronizar_ids;
  SELECT tabela, antigo, novo FROM tmp_contadores_elevados ORDER BY tabela;
  DELETE FROM tmp_contadores_elevados;
  COMMIT;
END//
DELIMITER ;
