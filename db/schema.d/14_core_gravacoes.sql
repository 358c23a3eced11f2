-- The marks of the program's repeatable writes: each write inserts a fresh id with its rows and
-- commits; when the COMMIT's answer is lost, the mark says whether the server holds the write.
-- Rows older than a day are cleared by the program.
CREATE TABLE IF NOT EXISTS mavopdv_gravacoes (
  marca CHAR(32) CHARACTER SET ascii NOT NULL PRIMARY KEY,
  criada TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
  KEY idx_gravacoes_criada (criada)
) ENGINE=InnoDB;
