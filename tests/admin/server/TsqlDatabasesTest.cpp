// Databases made, changed and dropped by T-SQL, their options, CHECKPOINT and
// user-defined types, through tavro-admin sql.

#include "TsqlScript.h"

#include <QProcess>

namespace {

using TsqlDatabases = TsqlScriptTest;

TEST_F(TsqlDatabases, CreateUseAlterAndDrop)
{
    check({
        {"create, use, options, checkpoint, drop",
         "SET NOCOUNT ON\nCREATE DATABASE shop ON PRIMARY (NAME = shop_dat, FILENAME = 'c:\\x\\shop.mdf', SIZE = 10MB, "
         "FILEGROWTH = 10%)\nLOG ON (NAME = shop_log, FILENAME = 'c:\\x\\shop.ldf') COLLATE SQL_Latin1_General_CP1_CI_AS\n"
         "GO\nUSE shop\nGO\nSELECT db_name() AS db\nCREATE TABLE t (a int)\nINSERT INTO t VALUES (1)\nCHECKPOINT\n"
         "ALTER DATABASE shop SET RECOVERY SIMPLE WITH NO_WAIT\n"
         "ALTER DATABASE shop SET AUTO_CLOSE OFF, ANSI_NULL_DEFAULT ON, MULTI_USER, READ_WRITE WITH ROLLBACK IMMEDIATE\n"
         "ALTER DATABASE shop MODIFY FILE (NAME = shop_dat, SIZE = 20MB, FILEGROWTH = 5MB)\n"
         "ALTER DATABASE shop ADD FILE (NAME = shop_2, FILENAME = 'c:\\x\\shop2.ndf', SIZE = 5MB) TO FILEGROUP [PRIMARY]\n"
         "ALTER DATABASE shop ADD LOG FILE (NAME = shop_log2, FILENAME = 'c:\\x\\shop2.ldf')\n"
         "SELECT count(*) AS n FROM t\nUSE master\nSELECT name FROM sysdatabases WHERE name = 'shop'\n"
         "DROP DATABASE shop\nSELECT count(*) AS left_over FROM sysdatabases WHERE name = 'shop'\n",
         "db\nshop\nn\n1\nname\nshop\nleft_over\n0\n", 0},
        {"errors",
         "CREATE DATABASE twice\nGO\nCREATE DATABASE twice\nGO\nDROP DATABASE nothere\nGO\nDROP DATABASE master\nGO\n"
         "USE twice\nDROP DATABASE twice\nGO\nUSE master\nBEGIN TRAN\nDROP DATABASE twice\nROLLBACK\nGO\n"
         "ALTER DATABASE twice SET READ_ONLY\nGO\nCREATE DATABASE fl FOR ATTACH\nGO\n"
         "ALTER DATABASE nothere MODIFY FILE (NAME = x, SIZE = 2MB)\nGO\nDROP DATABASE twice\n",
         "Msg 1801, Level 16, State 3, Line 1\nDatabase 'twice' already exists.\n"
         "Msg 3701, Level 11, State 1, Line 1\nCannot drop the database 'nothere', because it does not exist in the "
         "system catalog.\n"
         "Msg 3708, Level 16, State 1, Line 1\nCannot drop the database 'master' because it is a system database.\n"
         "Msg 3702, Level 16, State 1, Line 2\nCannot drop the database 'twice' because it is currently in use.\n"
         "Msg 226, Level 16, State 1, Line 3\nDROP DATABASE statement not allowed within multi-statement transaction.\n"
         "Msg 40000, Level 16, State 1, Line 1\n'the database option 'read only'' is not supported by the embedded "
         "server.\n"
         "Msg 40000, Level 16, State 1, Line 1\n'CREATE DATABASE ... FOR ATTACH' is not supported by the embedded "
         "server.\n"
         "Msg 911, Level 16, State 1, Line 1\nCould not locate entry in sysdatabases for database 'nothere'. No entry "
         "found with that name. Make sure that the name is entered correctly.\n",
         1},
    });
}

TEST_F(TsqlDatabases, StatementsOfInstallScripts)
{
    check({
        {"money constants, the dates of style 113 and 114, UPDATE STATISTICS",
         "SET NOCOUNT ON\nSELECT $12.5 AS m, -$3 AS n, $1.23456 AS r, $.5 + 1 AS s, "
         "CONVERT(varchar(30), CAST('2001-02-03 04:05:06.007' AS datetime), 113) AS d113, "
         "CONVERT(varchar(30), CAST('2001-02-03 14:05:06.007' AS datetime), 114) AS d114\n"
         "CREATE TABLE st (a int)\nUPDATE STATISTICS st\nUPDATE STATISTICS dbo.st WITH FULLSCAN\n"
         "UPDATE STATISTICS st (x, y) WITH SAMPLE 50 PERCENT\nUPDATE STATISTICS nosuch\nDROP TABLE st\n",
         "m\tn\tr\ts\td113\td114\n12.5000\t-3.0000\t1.2346\t1.5000\t03 Feb 2001 04:05:06:007\t14:05:06:007\n"
         "Msg 208, Level 16, State 1, Line 7\nInvalid object name 'nosuch'.\n",
         1},
        {"a real with eight digits of its single precision, a float with those of its double",
         "SET NOCOUNT ON\nSELECT 1 - CAST(0.15 AS real) AS a, CAST(0.15 AS real) AS b, CAST(1e6 AS real) AS c, "
         "CAST(0.05 AS real) AS d, CAST(0 AS real) AS e, CAST(-123456789 AS real) AS f, CAST(0.15 AS float) AS g\n",
         "a\tb\tc\td\te\tf\tg\n0.85000002\t0.15000001\t1000000.0\t5.0000001E-2\t0.0\t-1.2345679E+8\t0.15\n", 0},
    });
}

TEST_F(TsqlDatabases, InUseByAnotherSession)
{
    ASSERT_EQ(run(QStringLiteral("CREATE DATABASE busy\n")).status, 0);
    // A second session sits in the database while the first tries to drop it.
    QProcess other;
    other.start(QStringLiteral(TAVRO_ADMIN), {"sql", "-S", "embedded:" + folder(), "-E", "-d", "busy", "-Q",
                                              "PRINT 'in'\nGO\nWAITFOR DELAY '00:02:00'"});
    ASSERT_TRUE(other.waitForStarted());
    QByteArray said;
    while (!said.contains("in") && other.state() == QProcess::Running && other.waitForReadyRead(-1))
        said += other.readAllStandardOutput();
    ASSERT_TRUE(said.contains("in")) << other.readAllStandardError().toStdString();
    const AdminRun r = run(QStringLiteral("DROP DATABASE busy\n"));
    EXPECT_EQ(r.out.toStdString(),
              "Msg 3702, Level 16, State 1, Line 1\nCannot drop the database 'busy' because it is currently in use.\n");
    other.kill();
    other.waitForFinished();
    check({{"dropped once nobody uses it", "DROP DATABASE busy\nUSE busy\n",
            "Msg 911, Level 16, State 1, Line 2\nCould not locate entry in sysdatabases for database 'busy'. No entry "
            "found with that name. Make sure that the name is entered correctly.\n",
            1}});
}

TEST_F(TsqlDatabases, Dboption)
{
    ASSERT_EQ(run(QStringLiteral("CREATE DATABASE opts\n")).status, 0);
    check({
        {"read, set by a unique start of the name, read again",
         "SET NOCOUNT ON\nEXEC sp_dboption 'opts'\nEXEC sp_dboption 'opts', 'trunc.'\n"
         "EXEC sp_dboption 'opts', 'trunc.', 'true'\nEXEC sp_dboption 'opts', 'select into/bulkcopy', 'on'\n"
         "EXEC sp_dboption 'opts', 'TRUNC. LOG ON CHKPT.'\nEXEC sp_dboption 'opts', 'autoshrink', 'false'\n"
         "SELECT status & 12 AS bits FROM master..sysdatabases WHERE name = 'opts'\n"
         "EXEC sp_dboption 'opts', 'trunc.', 'false'\nEXEC sp_dboption 'opts'\n",
         "The following options are set:\nauto create statistics\nauto update statistics\ntorn page detection\n"
         "OptionName\tCurrentSetting\ntrunc. log on chkpt.\tOFF\n"
         "OptionName\tCurrentSetting\ntrunc. log on chkpt.\tON\nbits\n12\n"
         "The following options are set:\nauto create statistics\nauto update statistics\nselect into/bulkcopy\n"
         "torn page detection\n",
         0},
        {"errors",
         "EXEC sp_dboption 'nodb'\nEXEC sp_dboption 'opts', 'nosuch'\nEXEC sp_dboption 'opts', 'a'\n"
         "EXEC sp_dboption 'opts', 'autoclose', 'maybe'\nEXEC sp_dboption 'opts', 'single user', 'true'\n"
         "EXEC sp_dboption 'opts', 'single user', 'false'\n",
         "Msg 15010, Level 16, State 1, Line 1\nThe database 'nodb' does not exist. Use sp_helpdb to show available "
         "databases.\n"
         "Msg 15011, Level 16, State 1, Line 2\nDatabase option 'nosuch' does not exist. Specify a valid database "
         "option.\n"
         "Msg 15242, Level 16, State 1, Line 3\nDatabase option 'a' is not unique.\n"
         "Msg 15241, Level 16, State 1, Line 4\nUsage: sp_dboption [dbname [,optname [,'true' | 'false']]]\n"
         "Msg 40000, Level 16, State 1, Line 5\n'the database option 'single user'' is not supported by the embedded "
         "server.\n",
         1},
    });
}

TEST_F(TsqlDatabases, UserDefinedTypes)
{
    ASSERT_EQ(run(QStringLiteral("CREATE DATABASE types\n")).status, 0);
    check({
        {"added, used in tables, variables, parameters and CAST, shown in the catalogue",
         "USE types\nEXEC sp_addtype code, 'varchar(6)', 'NOT NULL'\nEXEC sp_addtype amount, 'decimal(9,2)'\n"
         "EXECUTE sp_addtype ident ,'char(3)' ,'NULL'\nGO\n"
         "SET NOCOUNT ON\nCREATE TABLE item (c code, a amount, i ident, n code NULL)\n"
         "SELECT c.name, t.name AS type, c.length, c.isnullable FROM syscolumns c JOIN systypes t "
         "ON t.xusertype = c.xusertype WHERE c.id = object_id('item') ORDER BY c.colid\n"
         "SELECT name, xusertype - 256 AS nth, length, xprec, xscale, allownulls, uid FROM systypes "
         "WHERE xusertype > 256 ORDER BY xusertype\n"
         "INSERT INTO item (c, a) VALUES ('abcdef', 12.345)\nINSERT INTO item (a) VALUES (1)\n"
         "INSERT INTO item (c, a) VALUES ('abcdefg', 1)\n",
         "Type added.\nType added.\nType added.\n"
         "name\ttype\tlength\tisnullable\nc\tcode\t6\t0\na\tamount\t5\t1\ni\tident\t3\t1\nn\tcode\t6\t1\n"
         "name\tnth\tlength\txprec\txscale\tallownulls\tuid\ncode\t1\t6\t0\t0\t0\t1\namount\t2\t5\t9\t2\t1\t1\n"
         "ident\t3\t3\t0\t0\t1\t1\n"
         "Msg 515, Level 16, State 2, Line 6\nCannot insert the value NULL into column 'c', table 'types.dbo.item'; "
         "column does not allow nulls. INSERT fails.\nThe statement has been terminated.\n"
         "Msg 8152, Level 16, State 9, Line 7\nString or binary data would be truncated.\n"
         "The statement has been terminated.\n",
         1},
        {"variables, parameters, CAST",
         "USE types\nGO\nCREATE PROCEDURE p_code @c code, @a amount AS SELECT @c AS c, @a AS a\nGO\n"
         "SET NOCOUNT ON\nDECLARE @x code, @y amount\nSELECT @x = 'abcdefgh', @y = 2.5\nSELECT @x AS x, @y AS y, "
         "CAST('zz' AS code) AS z\nEXEC p_code 'q', 3\nSELECT a FROM item\n",
         "x\ty\tz\nabcdef\t2.50\tzz\nc\ta\nq\t3.00\na\n12.35\n", 0},
        {"errors and drop",
         "USE types\nEXEC sp_addtype code, 'int'\nEXEC sp_addtype bad, 'nosuchtype(3)'\n"
         "EXEC sp_addtype bad2, 'int', 'maybe'\nEXEC sp_droptype code\nEXEC sp_droptype nothing\n"
         "EXEC sp_droptype ident\n",
         "Msg 15029, Level 16, State 1, Line 2\nThe type 'code' already exists, or you do not have permission to "
         "create it.\n"
         "Msg 15036, Level 16, State 1, Line 3\nThe data type 'nosuchtype(3)' does not exist.\n"
         "Msg 15040, Level 16, State 1, Line 4\nUser-defined data types can only be created with the following "
         "nulltype: 'NULL', 'NOT NULL' or 'NONULL'.\n"
         "Msg 15180, Level 16, State 1, Line 5\nCannot drop. The data type is being used.\n"
         "Msg 15017, Level 16, State 1, Line 6\nThe type 'nothing' does not exist or you do not own it.\n"
         "Msg 15180, Level 16, State 1, Line 7\nCannot drop. The data type is being used.\n",
         1},
        {"dropped once unused; other databases do not see the types",
         "USE types\nSET NOCOUNT ON\nDROP TABLE item\nDROP PROCEDURE p_code\nEXEC sp_droptype code\n"
         "SELECT count(*) AS n FROM systypes WHERE xusertype > 256\nUSE master\nDECLARE @a amount\n",
         "Type has been dropped.\nn\n2\n"
         "Msg 2715, Level 16, State 7, Line 8\nColumn or parameter #1: Cannot find data type amount.\n",
         1},
    });
}

} // namespace
